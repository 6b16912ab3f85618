#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
#include <array>

#include "app/BoardChoice.h"
#include "app/Subcommands.h"
#include "component/MessageText.h"

namespace App {

namespace {
// QApplication reads these itself after us; naming them keeps `-style fusion` and the like
// working as they do in every Qt program.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr std::array QtOptions{
    QtOption{"platform", true},        QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},   QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true}, QtOption{"qwindowicon", true},
    QtOption{"qwindowtitle", true},    QtOption{"geometry", true},
    QtOption{"title", true},           QtOption{"icon", true},
    QtOption{"display", true},         QtOption{"session", true},
    QtOption{"style", true},           QtOption{"stylesheet", true},
    QtOption{"reverse", false},        QtOption{"widgetcount", false},
};

// A pasted megabyte of text is refused, not echoed whole, and a control character in it does
// not reach the terminal.
QString Shortened(const QString& text) {
    return QString::fromStdString(VnsrLib::EscapedForMessage(text.toStdString()));
}

// Qt reads its own options again when the QApplication is made, in its own way: "-name value"
// with whatever follows as the value, and "-name=value" not at all. A form the two readings
// take differently would start a window system the operator did not choose, or none.
QString QtOptionProblem(const QStringList& arguments, const QCommandLineParser& parser) {
    for (const QtOption& qt : QtOptions) {
        if (!qt.takesValue) {
            continue;
        }
        const QString name = QString::fromLatin1(qt.name);
        for (const QString& arg : arguments.mid(1)) {
            if (arg == QStringLiteral("--")) {
                break;
            }
            if (arg.startsWith(QLatin1Char('-') + name + QLatin1Char('=')) ||
                arg.startsWith(QStringLiteral("--") + name + QLatin1Char('='))) {
                return QStringLiteral("Write '-%1 %2' with a space: Qt does not read '%3'.")
                    .arg(name, Shortened(arg.section(QLatin1Char('='), 1)), Shortened(arg));
            }
        }
        for (const QString& value : parser.values(name)) {
            if (value.startsWith(QLatin1Char('-'))) {
                return QStringLiteral(
                           "'-%1' needs a value of its own, not the option '%2' (for "
                           "example -platform offscreen).")
                    .arg(name, Shortened(value));
            }
        }
    }
    return {};
}

QString UsageText(const QCommandLineParser& parser) {
    // Without a QCoreApplication the parser cannot know the program's name; it is fixed anyway.
    const QString help = parser.helpText();
    return QStringLiteral("Usage: nulbase [options]\n       nulbase SUBCOMMAND [options]\n") +
           help.section(QLatin1Char('\n'), 1) + SubcommandsHelp();
}

// The parser names an unknown option without its dashes; the operator typed them.
QString AsTyped(const QString& name, const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QStringLiteral("--")) {
            break;
        }
        const qsizetype dashes = a.startsWith(QStringLiteral("--")) ? 2 : a.startsWith('-') ? 1 : 0;
        if (dashes > 0 && a.mid(dashes).section(QLatin1Char('='), 0, 0) == name) {
            return a.left(dashes) + name;
        }
    }
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// --open FILE: the trace viewer opens the CSV once the window is up.
QCommandLineOption OpenOption() {
    return QCommandLineOption(
        QStringLiteral("open"),
        QStringLiteral("Open a CSV written by Export or Record to CSV in the trace viewer."),
        QStringLiteral("file"));
}

CommandLine Refusal(const QString& problem, const QCommandLineParser& parser) {
    return {CommandLine::Action::Refuse,
            QStringLiteral("nulbase: ") + problem + QLatin1Char('\n') + UsageText(parser),
            {},
            {},
            {}};
}
}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's own options are single-dash words (-platform); read them as such, not as -p -l ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Tests and demonstrates the TRX-5520 Series data-acquisition board; runs on a simulated\n"
        "board configured by the environment variable NULBASE_SIM, or on real boards through\n"
        "Comedi."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and end."));
    const QCommandLineOption board(
        QStringLiteral("board"), QString::fromLatin1(NulbaseApp::BoardHelp), QStringLiteral("name"),
        QString::fromLatin1(NulbaseApp::DefaultBoard));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(board);
    const QCommandLineOption open = OpenOption();
    parser.addOption(open);
    AddDatabaseOptions(parser);
    for (const QtOption& qt : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name));
        if (qt.takesValue) {
            option.setValueName(QStringLiteral("value"));
        }
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            return Refusal(QStringLiteral("Unknown option '%1'.")
                               .arg(Shortened(AsTyped(unknown.first(), arguments))),
                           parser);
        }
        // A known option without its value; the parser's text names the option, nothing typed.
        return Refusal(parser.errorText(), parser);
    }
    if (const QString problem = QtOptionProblem(arguments, parser); !problem.isEmpty()) {
        return Refusal(problem, parser);
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Refusal(QStringLiteral("Unexpected argument '%1'.")
                           .arg(Shortened(parser.positionalArguments().first())),
                       parser);
    }
    const QString boardName = parser.value(board);
    const bool knownBoard =
        std::any_of(NulbaseApp::BoardNames.begin(), NulbaseApp::BoardNames.end(),
                    [&](const char* name) { return boardName == QLatin1String(name); });
    if (!knownBoard && !parser.isSet(help) && !parser.isSet(version)) {
        return Refusal(
            QStringLiteral("Unknown board '%1'; use sim or comedi.").arg(Shortened(boardName)),
            parser);
    }
    if (parser.isSet(help)) {
        return {CommandLine::Action::Print, UsageText(parser), {}, {}, {}};
    }
    if (parser.isSet(version)) {
        return {CommandLine::Action::Print,
                QStringLiteral("nulbase " NULBASE_VERSION "\n"),
                {},
                {},
                {}};
    }
    QString databaseProblem;
    const std::optional<DatabaseChoice> database = DatabaseChoiceFrom(parser, databaseProblem);
    if (!database) {
        return Refusal(databaseProblem + QLatin1Char('.'), parser);
    }
    return {CommandLine::Action::Run, {}, boardName, parser.value(open), *database};
}

QStringList ArgumentsOf(int argc, const char* const* argv) {
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

}  // namespace App
