#pragma once

#include <QString>

// What the command line asks for. The game itself takes no arguments; Qt's own
// options (-platform, -session and the like) are taken out by the application
// object before anything else is looked at.
enum class CommandLineAsk { Play, Help, Version };

// --help or -h, --version; the first of them decides. Anything else is left
// to be judged once Qt has taken its own options out.
CommandLineAsk commandLineAsk(int argc, const char *const *argv);

// The texts printed for them, in the interface language installed.
QString usageText(const QString &program);
QString versionText();
QString unknownArgumentText(const QString &program, const QString &argument);
