/*
 * Turns a batch command line into a BatchCommandLine whose action says what comes next: show help
 * or version text, list engines or types, print the ledger history, run, or refuse with a one-line
 * reason. ParseBatchCommandLine registers every option, including one for each site field that has
 * an option name. It parses them with QCommandLineParser and then checks each value's form in
 * turn, returning at the first problem. The early actions return before the later checks, so a
 * list or history request never needs engines chosen. IsBatchCommandLine is the cheap test that
 * decides whether this parser is used at all.
 */
#include "batch/batchoptions.h"

#include "batch/resultfiles.h"
#include "catalogue/engines.h"
#include "sessions/sitefields.h"
#include "state/makeroptions.h"

#include <QCommandLineParser>

#include <algorithm>
#include <iterator>

namespace {

// The site fields a batch option sets, in the table's order.
QList<const SiteField *> siteOptionFields()
{
    // Keeps only the fields with an option name, in table order; siteOptions below is built from
    // this list and both are walked by the same index, so the two orders must match.
    QList<const SiteField *> out;
    for (const SiteField &field : kSiteFields)
        if (field.option)
            out << &field;
    return out;
}

// Every refusal goes through here so the action and its reason are set together; the options stay
// at their defaults.
BatchCommandLine refuse(const QString &why)
{
    BatchCommandLine c;
    c.action = BatchCommandLine::Refuse;
    c.text = why;
    return c;
}

// Accepts a positive number of seconds up to 86400. For example "2.5" gives 2.5, while "0", "-1",
// "abc" and "90000" give no value.
std::optional<double> seconds(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Written as !(v > 0) so that a NaN, for which every comparison is false, is refused too.
    if (!ok || !(v > 0) || v > 86400)
        return std::nullopt;
    return v;
}

} // namespace

// Scans only after the program name, for a literal "--batch"; a "--" before it ends the scan. For
// example {"korpost", "--", "--batch"} gives false, and {"korpost", "--quiet", "--batch"} gives
// true.
bool IsBatchCommandLine(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--"))
            return false;
        if (arguments[i] == QLatin1String("--batch"))
            return true;
    }
    return false;
}

// Checks run in a fixed order and the first failing one's refusal is returned, so a command line
// with several problems reports only the first.
BatchCommandLine ParseBatchCommandLine(const QStringList &arguments, const QString &currentDir)
{
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Korvane Postrider, batch run: submits a site to the chosen engines without a window.\n"
        "The site data comes from a saved session, from options, or both (options win).\n"
        "Exit status: 0 every engine succeeded; 1 some engine failed; 2 bad arguments or data (one line on\n"
        "standard error, nothing sent); 3 a result (--report, --json or standard output) could not be\n"
        "written, with the reason on standard error; 130 or 143 stopped by SIGINT or SIGTERM: the engines\n"
        "on their way are cut off, the results so far are written and the engines not reached are listed\n"
        "as not posted."));
    // In this mode a single dash followed by a word, such as "-quiet", is read as the long option
    // "quiet" rather than as the letters q, u, i, e and t.
    cli.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the program's version."));
    const QCommandLineOption batch(QStringLiteral("batch"), QStringLiteral("Submits without a window (this mode)."));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("The program folder with the data files (default: the current folder when it "
                                                    "holds them or is empty, else korpost in the XDG data folder)."),
                                     QStringLiteral("folder"));
    const QCommandLineOption session(QStringLiteral("session"),
                                     QStringLiteral("A saved session: a .sav file, or its name in the data folder."),
                                     QStringLiteral("file"));
    const QCommandLineOption keyword(QStringLiteral("keyword"),
                                     QStringLiteral("A key word; give it four times, first to fourth."),
                                     QStringLiteral("word"));
    const QCommandLineOption engine(QStringLiteral("engine"),
                                    QStringLiteral("An engine by its name as the engine list shows it (repeatable)."),
                                    QStringLiteral("name"));
    const QCommandLineOption
        type(QStringLiteral("type"),
             QStringLiteral("Every engine of a type: DIRECTORY, SPIDER, RANDOM, FFA, NEW or INDEXNOW (repeatable)."),
             QStringLiteral("type"));
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("Every automatic engine and every IndexNow endpoint."));
    const QCommandLineOption sitemap(QStringLiteral("sitemap"),
                                     QStringLiteral(
                                         "IndexNow engines are sent the pages of the site's /sitemap.xml changed "
                                         "since the last accepted IndexNow submission (all the first time), "
                                         "besides the site's address."));
    const QCommandLineOption concurrency(QStringLiteral("concurrency"),
                                         QStringLiteral("How many engines are posted at once (default 8)."),
                                         QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption serverWait(QStringLiteral("server-wait"),
                                        QStringLiteral("Seconds an engine may take to begin its answer (default: the program's setting)."),
                                        QStringLiteral("seconds"));
    const QCommandLineOption feedbackWait(QStringLiteral("feedback-wait"),
                                          QStringLiteral("Seconds an answer that has begun may take (default: the program's setting)."),
                                          QStringLiteral("seconds"));
    const QCommandLineOption noRefresh(QStringLiteral("no-refresh"),
                                       QStringLiteral("Neither refreshes the category file nor sends new scripts to Korvane."));
    const QCommandLineOption noUpload(QStringLiteral("no-upload"), QStringLiteral("Sends no new scripts to Korvane."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("Prints what would be sent to each engine and sends nothing."));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Writes the report to this file instead of standard output."),
                                    QStringLiteral("file"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Writes the run as JSON to this file (\"-\": standard output, the report then "
                                                 "going to standard error or --report); with --dry-run the plan."),
                                  QStringLiteral("file"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Prints only errors: no report on standard output, no progress."));
    const QCommandLineOption progress(QStringLiteral("progress"),
                                      QStringLiteral("Shows the progress line on standard error even when it is not a terminal."));
    const QCommandLineOption listEngines(QStringLiteral("list-engines"),
                                         QStringLiteral("Lists the engines (name, type, automatic or manual) and sends nothing; "
                                                        "as JSON with --json -."));
    const QCommandLineOption listTypes(QStringLiteral("list-types"),
                                       QStringLiteral("Lists the engine types and sends nothing; as JSON with --json -."));
    const QCommandLineOption downloadWait(QStringLiteral("download-wait"),
                                          QStringLiteral("Seconds the category file or the checklist may take in all (default 60)."),
                                          QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption skipRecent(QStringLiteral("skip-recent"),
                                        QStringLiteral("Leaves out the engines that accepted this site within the last DAYS days "
                                                       "(from the submission ledger; 0: none)."),
                                        QStringLiteral("days"), QStringLiteral("0"));
    const QCommandLineOption retryFailed(QStringLiteral("retry-failed"),
                                         QStringLiteral("Only the engines whose last outcome for this site was a failure "
                                                        "(within --engine, --type or --all when given)."));
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("Prints the site's runs and submissions from the ledger and sends nothing; "
                                                    "as JSON with --json. The site is --url, or --session's."));
    const QCommandLineOption noLedger(QStringLiteral("no-ledger"),
                                      QStringLiteral("Keeps no record of the run in the submission ledger."));
    const QCommandLineOption server = MakerServerOption();
    const QCommandLineOption contact = MakerContactOption();
    // The help text lists options in the order they are added here: the general ones, then the
    // site fields, then the rest.
    cli.addOptions({help, version, batch, dataDir, session});
    const QList<const SiteField *> siteFields = siteOptionFields();
    QList<QCommandLineOption> siteOptions;
    // Each site field becomes an option named after the field, taking one value that the help
    // shows as "text".
    for (const SiteField *field : siteFields)
        siteOptions << QCommandLineOption(QString::fromLatin1(field->option), QString::fromLatin1(field->optionHelp),
                                          QStringLiteral("text"));
    cli.addOptions(siteOptions);
    cli.addOptions({keyword,   engine,       type,       all,         sitemap, concurrency, serverWait, feedbackWait,
                    noRefresh, noUpload,     dryRun,     report,      json,    quiet,       progress,   listEngines,
                    listTypes, downloadWait, skipRecent, retryFailed, history, noLedger,    server,     contact});

    // parse() rather than process(), so errors, --help and --version come back as actions here
    // instead of ending the process inside the parser.
    if (!cli.parse(arguments))
        return refuse(cli.errorText());
    // Help is checked before version, so giving both shows the help.
    if (cli.isSet(help)) {
        BatchCommandLine c;
        c.action = BatchCommandLine::ShowText;
        c.text = cli.helpText();
        return c;
    }
    if (cli.isSet(version)) {
        BatchCommandLine c;
        c.action = BatchCommandLine::ShowText;
        c.text = QStringLiteral("korpost " KORPOST_VERSION "\n");
        return c;
    }
    // Only options are accepted; the first stray word is named in the refusal.
    if (!cli.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument: ") + cli.positionalArguments().first());
    const QString jsonValue = cli.value(json);
    // A list request returns before any site or engine option is read, so those options are
    // ignored rather than checked; its JSON can only go to standard output.
    if (cli.isSet(listEngines) || cli.isSet(listTypes)) {
        if (cli.isSet(json) && jsonValue != QLatin1String("-"))
            return refuse(QStringLiteral("a list goes to standard output; give --json - for JSON"));
        BatchCommandLine c;
        // When both list options are given, the type list wins.
        c.action = cli.isSet(listTypes) ? BatchCommandLine::ListTypes : BatchCommandLine::ListEngines;
        c.options.appDir = cli.isSet(dataDir) ? cli.value(dataDir) : currentDir;
        c.options.jsonFile = jsonValue;
        return c;
    }

    BatchOptions o;
    o.appDir = cli.isSet(dataDir) ? cli.value(dataDir) : currentDir;
    o.sessionFile = cli.value(session);
    // Only the site options actually given are stored; the others stay unset in o.site, so a
    // session's value can still fill them when the two are merged.
    for (int i = 0; i < siteFields.size(); ++i)
        if (cli.isSet(siteOptions[i]))
            siteFields[i]->in(o.site) = cli.value(siteOptions[i]);
    const QStringList keywords = cli.values(keyword);
    // More than four --keyword options are refused; fewer fill the first slots in the order given.
    // For example, two key words set slots 0 and 1 and leave 2 and 3 as they were.
    if (keywords.size() > 4)
        return refuse(QStringLiteral("--keyword is given %1 times; a site has four key words").arg(keywords.size()));
    for (int i = 0; i < keywords.size(); ++i)
        o.site.keywords[i] = keywords[i];

    // ok is shared by the toInt calls below; each call overwrites it before it is tested.
    bool ok = false;
    o.engines.names = cli.values(engine);
    for (const QString &t : cli.values(type)) {
        // Type codes are compared trimmed and in upper case, so " spider" is stored as "SPIDER";
        // the refusal still quotes the text as typed.
        const QString code = t.trimmed().toUpper();
        const bool known = code == QLatin1String(kIndexNowEngineType)
            || std::any_of(std::begin(kEngineTypes), std::end(kEngineTypes),
                           [&](const char *k) { return code == QLatin1String(k); });
        if (!known)
            return refuse(
                QStringLiteral(
                    "unknown engine type \"%1\" (the types are DIRECTORY, SPIDER, RANDOM, FFA, NEW and INDEXNOW)")
                    .arg(t));
        o.engines.types << code;
    }
    o.engines.all = cli.isSet(all);
    o.indexNowSitemap = cli.isSet(sitemap);
    o.retryFailed = cli.isSet(retryFailed);
    // History returns here, before the engine check and the number checks below, so it needs no
    // engine choice and its other values go unchecked.
    if (cli.isSet(history)) {
        BatchCommandLine c;
        c.action = BatchCommandLine::History;
        c.options = o;
        c.options.jsonFile = jsonValue;
        // The empty --json check is repeated here because this branch returns before the general
        // one further down.
        if (cli.isSet(json) && jsonValue.isEmpty())
            return refuse(QStringLiteral("--json needs a file name, or - for standard output"));
        return c;
    }
    // Without a choice, --retry-failed takes every engine that failed last.
    if (o.retryFailed && o.engines.empty())
        o.engines.all = true;
    // Reached only when none of --engine, --type, --all or --retry-failed was given, since
    // --retry-failed alone has just set all.
    if (o.engines.empty())
        return refuse(QStringLiteral("no engines chosen: give --engine, --type, --all or --retry-failed"));
    o.skipRecentDays = cli.value(skipRecent).toInt(&ok);
    // Accepts 0 to 36500 days; a text that is not a whole number, such as "1.5", fails toInt and
    // is refused.
    if (!ok || o.skipRecentDays < 0 || o.skipRecentDays > 36500)
        return refuse(QStringLiteral("--skip-recent needs a whole number of days from 0, not \"%1\"").arg(cli.value(skipRecent)));
    o.recordInLedger = !cli.isSet(noLedger);

    o.concurrency = cli.value(concurrency).toInt(&ok);
    // Accepts 1 to 256; when the option is absent its default "8" is parsed here.
    if (!ok || o.concurrency < 1 || o.concurrency > 256)
        return refuse(QStringLiteral("--concurrency needs a whole number from 1 to 256, not \"%1\"").arg(cli.value(concurrency)));
    // The assignment inside the test stores the parsed value and checks it in one step: an invalid
    // text such as "0" leaves nullopt, which tests false. When the option is absent the field
    // stays nullopt and the program's setting is used.
    if (cli.isSet(serverWait) && !(o.serverWaitSeconds = seconds(cli.value(serverWait))))
        return refuse(QStringLiteral("--server-wait needs a number of seconds above 0, not \"%1\"").arg(cli.value(serverWait)));
    if (cli.isSet(feedbackWait) && !(o.feedbackWaitSeconds = seconds(cli.value(feedbackWait))))
        return refuse(QStringLiteral("--feedback-wait needs a number of seconds above 0, not \"%1\"").arg(cli.value(feedbackWait)));
    o.refreshCatalogue = !cli.isSet(noRefresh);
    // Uploading depends on refreshing: --no-refresh alone also turns the upload off, while
    // --no-upload alone keeps the refresh.
    o.uploadScripts = o.refreshCatalogue && !cli.isSet(noUpload);
    o.dryRun = cli.isSet(dryRun);
    o.reportFile = cli.value(report);
    o.jsonFile = jsonValue;
    // The option being set with an empty value means it was given as an empty string, for example
    // --report=, which names no file.
    if (cli.isSet(report) && o.reportFile.isEmpty())
        return refuse(QStringLiteral("--report needs a file name"));
    if (cli.isSet(json) && o.jsonFile.isEmpty())
        return refuse(QStringLiteral("--json needs a file name, or - for standard output"));
    // If both outputs name one place as SameOutput judges it, one would be written over the other,
    // so this is refused before anything runs.
    if (!o.reportFile.isEmpty() && !o.jsonFile.isEmpty() && SameOutput(o.reportFile, o.jsonFile))
        return refuse(QStringLiteral("--json and --report name the same place (%1); each needs its own").arg(o.jsonFile));
    o.quiet = cli.isSet(quiet);
    o.progress = cli.isSet(progress);
    // --quiet hides the progress line that --progress asks for, so the two together are refused.
    if (o.quiet && o.progress)
        return refuse(QStringLiteral("--quiet and --progress exclude each other"));
    // Unlike the two waits above, this option always has a value, its default "60", so it is
    // always checked.
    const std::optional<double> download = seconds(cli.value(downloadWait));
    if (!download)
        return refuse(QStringLiteral("--download-wait needs a number of seconds above 0, not \"%1\"").arg(cli.value(downloadWait)));
    o.downloadWaitSeconds = *download;
    // An empty server or contact means the option was not given; either is passed on as it stands.
    o.server = cli.value(server);
    o.contact = cli.value(contact);

    BatchCommandLine c;
    c.action = BatchCommandLine::Run;
    c.options = o;
    return c;
}
