/*
 * Looks for help and version requests by exact comparison with the raw arguments, and builds the
 * texts for them and for an argument nobody recognised.
 */
#include "CommandLine.h"

#include "AboutLinks.h"

#include <QCoreApplication>

#include <cstring>

CommandLineAsk commandLineAsk(int argc, const char *const *argv) {
    // Starts at 1 because argv[0] is the program itself. Other words are skipped, so "-platform
    // xcb --version" still gives Version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return CommandLineAsk::Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return CommandLineAsk::Version;
    }
    return CommandLineAsk::Play;
}

QString usageText(const QString &program) {
    return QCoreApplication::translate("CommandLine",
                                       "使い方: %1 [オプション]\n"
                                       "ＡからＺまでを何秒で打てるかを計るゲームです。\n"
                                       "ランキングと設定と履歴は、起動したフォルダーの Quib.dat、Quib.INI、"
                                       "Quib.db に保存します。\n"
                                       "\n"
                                       "  -h, --help     この説明を表示して終了します\n"
                                       "  --version      バージョンを表示して終了します\n"
                                       "\n"
                                       "Qt のオプション（-platform など）も使えます。\n")
        .arg(program);
}

QString versionText() {
    return QStringLiteral("Quib " QUIB_VERSION_TEXT "\n");
}

// Both values go into one arg() call, which fills the places in a single pass: a "%1" typed as the
// argument is shown as it is, not replaced by the program's name.
QString unknownArgumentText(const QString &program, const QString &argument) {
    return QCoreApplication::translate("CommandLine", "%1: 不明な引数です: %2\n"
                                                      "使い方は「%1 --help」で表示します。\n")
        .arg(program, argument);
}
