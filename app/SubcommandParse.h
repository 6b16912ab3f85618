#pragma once
// What the subcommands' option parsers share: the answer (run, print, refuse) and the texts.

#include <QCommandLineParser>
#include <QString>

namespace App {

enum class ParseAction { Run, Print, Refuse };

// `nulbase NAME [options] ARGS` with the parser's option list.
QString SubcommandUsage(const QCommandLineParser& parser, const QString& name,
                        const QString& arguments);
// "nulbase NAME: problem" and the usage, for standard error.
QString SubcommandRefusal(const QCommandLineParser& parser, const QString& name,
                          const QString& arguments, const QString& problem);
// Parses; on a problem (unknown option, a missing value) `refusal` receives the text.
bool ParseSubcommand(QCommandLineParser& parser, const QStringList& arguments, const QString& name,
                     const QString& usageArguments, QString& refusal);
// Typed text quoted for a message, cut short when long.
QString Echoed(const QString& text);

}  // namespace App
