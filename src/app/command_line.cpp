/*
 * Handles the options that answer without a window. answerCommandLine reads the raw argv before
 * the toolkit starts, parsing leniently so options meant for the toolkit pass.
 * rejectUnknownArguments parses strictly once the toolkit has removed its own options. Both use
 * addOptions, so the help text and the strict check describe the same options.
 */
#include "command_line.h"

#include "build_settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QString::fromUtf8(BuildSettings::appTitle) + u"：论文与文章写作工具"_s);
    parser.addHelpOption();
    parser.addVersionOption();
}

// Converted to the local 8-bit encoding of the terminal, and flushed so the text is out before the
// process returns its exit code.
void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

void nameApplication()
{
    QCoreApplication::setOrganizationName(u"yanqi"_s);
    QCoreApplication::setApplicationName(u"yanqi"_s);
    QCoreApplication::setApplicationVersion(QString::fromUtf8(BuildSettings::appVersion));
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(BuildSettings::appTitle));
    QGuiApplication::setDesktopFileName(u"app.yanqi.yanqi"_s); // the installed .desktop entry
}

// Joins the title, the version and the build number in parentheses.
QString versionLine()
{
    return QString::fromUtf8(BuildSettings::appTitle) + u' ' + QString::fromUtf8(BuildSettings::appVersion)
        + u" ("_s + QString::number(BuildSettings::buildNumber) + u')';
}

std::optional<int> answerCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    addOptions(parser);
    // Unknown options may belong to the toolkit (-platform, -style); they are judged once it has read them.
    parser.parse(arguments);
    // Checked before help, so "--version --help" prints only the version line.
    if (parser.isSet(u"version"_s)) {
        print(stdout, versionLine() + u'\n');
        return 0;
    }
    if (parser.isSet(u"help"_s) || parser.isSet(u"help-all"_s)) {
        QCoreApplication app(argc, argv); // the help text names the program from it
        nameApplication();
        print(stdout, parser.helpText());
        return 0;
    }
    return std::nullopt;
}

// Strict this time: an unknown option such as "--foo" prints the parser's error and gives exit
// code 1. A leftover plain argument is also rejected, and only the first one is named.
std::optional<int> rejectUnknownArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(arguments)) {
        print(stderr, parser.errorText() + u"\n"_s);
        return 1;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, u"Unexpected argument: "_s + parser.positionalArguments().constFirst() + u'\n');
        return 1;
    }
    return std::nullopt;
}
