/*
 * Builds the usage and refusal texts of the subcommands around QCommandLineParser. ParseSubcommand
 * runs the parser and, when that fails, fills the caller's refusal through SubcommandRefusal,
 * which puts the problem line above the text from SubcommandUsage.
 */
#include "app/SubcommandParse.h"

#include "component/MessageText.h"

namespace App {

// Outside text as every message shows it: escaped and shortened, in the command line's quotes.
QString Echoed(const QString& text) {
    return QLatin1Char('\'') +
           QString::fromStdString(VnsrLib::EscapedForMessage(text.toStdString())) +
           QLatin1Char('\'');
}

QString SubcommandUsage(const QCommandLineParser& parser, const QString& name,
                        const QString& arguments) {
    const QString help = parser.helpText();
    // Qt's help text opens with its own usage line, so section 1 onwards drops that and keeps the
    // option list. `arguments` must bring its own leading space.
    return QStringLiteral("Usage: nulbase %1 [options]%2\n").arg(name, arguments) +
           help.section(QLatin1Char('\n'), 1);
}

QString SubcommandRefusal(const QCommandLineParser& parser, const QString& name,
                          const QString& arguments, const QString& problem) {
    // The problem is appended, not passed to arg(), so a "%1" typed by the user stays literal.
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
