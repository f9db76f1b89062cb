/*
 * Builds one fixed palette from a table of colour roles and gives the same copy to the application
 * and to its tooltips.
 */
#include "Palette.h"

#include <QApplication>
#include <QToolTip>

namespace controls {

QPalette designPalette() {
    // Active and inactive windows look alike; the disabled group greys text and
    // the shadow and keeps the face.
    struct Role {
        QPalette::ColorRole role;
        QRgb normal;
        QRgb disabled;
    };
    // Equal second and third values leave a role unchanged when disabled. Base goes from white to
    // 0xffefefef, the Window colour, so a disabled field blends into the face.
    static constexpr Role roles[] = {
        {QPalette::WindowText, 0xff000000, 0xffbebebe},
        {QPalette::Button, 0xffefefef, 0xffefefef},
        {QPalette::Light, 0xffffffff, 0xffffffff},
        {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
        {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},
        {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
        {QPalette::Text, 0xff000000, 0xffbebebe},
        {QPalette::BrightText, 0xffffffff, 0xffffffff},
        {QPalette::ButtonText, 0xff000000, 0xffbebebe},
        {QPalette::Base, 0xffffffff, 0xffefefef},
        {QPalette::Window, 0xffefefef, 0xffefefef},
        {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
        {QPalette::Highlight, 0xff308cc6, 0xff919191},
        {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
        {QPalette::Link, 0xff0000ff, 0xff0000ff},
        {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
        {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7},
        {QPalette::NoRole, 0xff000000, 0xff000000},
        {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
        {QPalette::ToolTipText, 0xff000000, 0xff000000},
        {QPalette::PlaceholderText, 0x80000000, 0x80000000},
    };
    // A role missing from the table stays unset here, and Qt still resolves its colour.
    QPalette palette;
    for (const Role &r : roles) {
        // fromRgba keeps the top byte as alpha, which QColor's plain QRgb constructor ignores:
        // PlaceholderText, 0x80000000, stays black at alpha 128 of 255.
        const QColor normal = QColor::fromRgba(r.normal);
        palette.setColor(QPalette::Active, r.role, normal);
        palette.setColor(QPalette::Inactive, r.role, normal);
        palette.setColor(QPalette::Disabled, r.role, QColor::fromRgba(r.disabled));
    }
    return palette;
}

void useDesignPalette() {
    const QPalette palette = designPalette();
    QApplication::setPalette(palette); // also drops the desktop's palettes for single classes
    // QToolTip holds a palette of its own, so it is set separately.
    QToolTip::setPalette(palette);
}

} // namespace controls
