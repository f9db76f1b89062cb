#include "StartQuib.h"

#include "Controls.h"
#include "FontConfigLoad.h"
#include "Fonts.h"
#include "Main.h"
#include "Platform.h"
#include "QtPlatform.h"
#include "Resources.h"
#include "StartLayout.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTranslator>

#if QUIB_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <exception>
#include <memory>
#include <optional>

namespace {

// Owned by the application object, so a translator never outlives it.
QPointer<QTranslator> installedTranslator;
Language installed = Language::Japanese;

void install(const QString &file, const QString &directory) {
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(file, directory)) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installedTranslator = translator;
}

#if QUIB_HAVE_XCB
xcb_connection_t *x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr; // the offscreen platform answers for X11 too, without a connection
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The frame's margins, in the display's pixels, that the window manager has set
// on a window it frames (none before it has).
QMargins frameExtents(xcb_connection_t *connection, xcb_window_t window) {
    QMargins margins;
    static const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // sent as left, right, top, bottom
        }
        free(reply);
    }
    free(atom);
    return margins;
}
#endif

// Sends what is queued for the display (the map request of a window just shown)
// without running the loop, which would paint.
void flushDisplay() {
#if QUIB_HAVE_XCB
    if (xcb_connection_t *connection = x11Connection())
        xcb_flush(connection);
#endif
}

// The window fitted to a height that differs from the one it was shown at: its
// frame goes where centerOnScreen would have put it at this height. On X the
// toolkit learns the frame only from the window manager's reply, which has not
// been read yet: the window is placed by its client area, with the frame's
// margins added, in the display's pixels (at 200 % a margin of one pixel is half
// a window coordinate).
void placeAgain(QWidget &window) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint frameAt = screen->availableGeometry().center() - QPoint(window.width() / 2, window.height() / 2);
    window.move(frameAt); // right where the toolkit knows the frame already
#if QUIB_HAVE_XCB
    if (xcb_connection_t *connection = x11Connection()) {
        const auto id = xcb_window_t(window.winId());
        const QMargins frame = frameExtents(connection, id);
        const qreal scale = window.devicePixelRatioF();
        // A screen keeps its origin in both; what lies within it is scaled.
        const QPoint origin = screen->geometry().topLeft();
        const QPoint at = origin + (frameAt - origin) * scale + QPoint(frame.left(), frame.top());
        const uint32_t xy[] = {uint32_t(at.x()), uint32_t(at.y())};
        xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
    }
#endif
}

} // namespace

Language chooseLanguage(const QStringList &uiLanguages) {
    for (const QString &tag : uiLanguages) {
        const QLocale::Language language = QLocale(tag).language();
        if (language == QLocale::English)
            return Language::English;
        if (language == QLocale::Japanese)
            return Language::Japanese;
    }
    return Language::Japanese;
}

Language languageFor(LanguageChoice choice, const QStringList &uiLanguages) {
    switch (choice) {
    case LanguageChoice::Japanese:
        return Language::Japanese;
    case LanguageChoice::English:
        return Language::English;
    case LanguageChoice::Automatic:
        break;
    }
    return chooseLanguage(uiLanguages);
}

Language startLanguage(const QStringList &uiLanguages) {
    return languageFor(readSettings(fileio::Directory(QDir::currentPath()), SettingsFileName).Language, uiLanguages);
}

Language installedLanguage() {
    return installed;
}

void useLanguage(Language language) {
    delete installedTranslator.data(); // uninstalls itself
    installed = language;
    if (!QCoreApplication::instance())
        return;
    // Without Qt's Japanese texts installed its dialogs speak English, which under
    // Japanese is the lesser fault, so a missing file is no error.
    if (language == Language::English)
        install(QStringLiteral("quib_en"), QStringLiteral(":/i18n"));
    else
        install(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

int startQuib(platform::Platform &platform, const std::function<int(TForm1 &)> &play) {
    QApplication::setApplicationName(QStringLiteral("Quib"));
    usePictureStyle();
    // Read once: the language comes first, since the window's texts are made in
    // it, and the window takes the rest.
    const Settings settings = readSettings(fileio::Directory(QDir::currentPath()), SettingsFileName);
    useLanguage(languageFor(settings.Language, platform.uiLanguages()));
    QGuiApplication::setDesktopFileName(QStringLiteral("quib"));
    // What the window's size takes from the fonts, as the last start here found
    // it: with it the window is shown before any font is loaded. Without it the
    // fonts are loaded now, so that the window never shows at a wrong size.
    const QString layoutPath = startLayoutPath();
    const QStringList layoutContext =
        startLayoutContext(installed == Language::English ? QStringLiteral("en") : QStringLiteral("ja"));
    const std::optional<StartLayout> known = readStartLayout(layoutPath, layoutContext);
    if (known)
        controls::useUiFamilies(known->uiFamilies);
    else
        platform::waitForFontConfig();
    QApplication::setFont(controls::uiFont(12));
    QApplication::setWindowIcon(ApplicationIcon(false));
    controls::useDesignPalette();
    platform.setApplicationTitle(QStringLiteral("Quib"));
    if (auto *app = qobject_cast<platform::Application *>(QCoreApplication::instance()))
        app->reportFailuresTo(&platform);

    std::unique_ptr<TForm1> form;
    try {
        form =
            std::make_unique<TForm1>(platform, TForm1::Layout::TextLater, &settings, known ? known->menuBarHeight : 0);
    } catch (const std::exception &e) {
        // Nothing is saved: a table that did not finish loading must not replace the file.
        platform.errorBox(nullptr, platform::exceptionText(e));
        return 1;
    }
    // Decoding the icon's larger renderings and sending them to the display would
    // hold back the map, and no first frame shows them (task switchers do).
    QObject::connect(
        form.get(), &TForm1::firstFrameDrawn, qApp, [] { QApplication::setWindowIcon(ApplicationIcon()); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    form->show();
    // The window manager frames and maps the window while the labels are measured
    // here; the first frame is painted by the loop, after them.
    flushDisplay();
    platform::waitForFontConfig();
    StartLayout found{0, controls::installedUiFamilies()};
    if (found.uiFamilies != controls::uiFamilies()) { // a face installed or removed since
        controls::useUiFamilies(found.uiFamilies);
        QApplication::setFont(controls::uiFont(12));
        form->applyFonts();
    }
    const int shownHeight = form->height();
    form->layOutText();
    if (form->height() != shownHeight)
        placeAgain(*form);
    found.menuBarHeight = form->menuBar()->sizeHint().height();
    if (found != known) // kept once the first frame is drawn: a file's write can wait on the disk
        QObject::connect(
            form.get(), &TForm1::firstFrameDrawn, qApp,
            [=] { writeStartLayout(layoutPath, layoutContext, platform::fontSources(), found); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    int rc = 0;
    // A signal while a start-up box was shown closed it and asked the game to end:
    // no loop may start after that, or the game would run on half-ended.
    if (!platform.terminating())
        rc = play ? play(*form) : QApplication::exec();
    form.reset(); // saves the data file and the settings
    return rc;
}
