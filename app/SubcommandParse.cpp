#include "app/SubcommandParse.h"

namespace App {

namespace {
constexpr qsizetype kEchoLimit = 60;
}

QString Echoed(const QString& text) {
    QString shown =
        text.size() <= kEchoLimit ? text : text.left(kEchoLimit) + QStringLiteral("...");
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char('?');
        }
    }
    return QLatin1Char('\'') + shown + QLatin1Char('\'');
}

QString SubcommandUsage(const QCommandLineParser& parser, const QString& name,
                        const QString& arguments) {
    const QString help = parser.helpText();
    return QStringLiteral("Usage: nulbase %1 [options]%2\n").arg(name, arguments) +
           help.section(QLatin1Char('\n'), 1);
}

QString SubcommandRefusal(const QCommandLineParser& parser, const QString& name,
                          const QString& arguments, const QString& problem) {
    return QStringLiteral("nulbase %1: ").arg(name) + problem + QLatin1Char('\n') +
           SubcommandUsage(parser, name, arguments);
}

bool ParseSubcommand(QCommandLineParser& parser, const QStringList& arguments, const QString& name,
                     const QString& usageArguments, QString& refusal) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    if (parser.parse(arguments)) {
        return true;
    }
    const QStringList unknown = parser.unknownOptionNames();
    refusal = SubcommandRefusal(
        parser, name, usageArguments,
        unknown.isEmpty() ? parser.errorText()
                          : QStringLiteral("Unknown option %1.").arg(Echoed(unknown.first())));
    return false;
}

}  // namespace App
