// mivo-cli skip ...: the skip sections of a video (box "htb", under its vod_name), edited by the
// same rules and editor as the detail page's panel. Each command prints the list as the panel then
// shows it (sorted, and stored sorted).

#include "cli/cli.h"

#include "features/video_detail/time_section_editor.h"
#include "player/player_boxes.h"

namespace {

QCoro::Task<int> skip(CliArgs &args) {
    const QString sub = args.at(0, QStringLiteral("subcommand (list, add, add-outro, delete)"));
    const QString name = args.at(1, QStringLiteral("NAME"));
    if (name.isEmpty()) throw CliError(QStringLiteral("NAME must not be empty"));

    TimeSectionEditor editor;
    editor.setSections(readTimeSections(name));
    // What the detail page stores: every change made through the editor.
    QObject::connect(&editor, &TimeSectionEditor::edited, &editor, [&] { storeTimeSections(name, editor.sections()); });
    // INDEX counts in the shown order, so the list is sorted (and stored so) first.
    editor.sortForShow();

    if (sub == QLatin1String("list")) {
    } else if (sub == QLatin1String("add") || sub == QLatin1String("add-outro")) {
        const bool outro = sub == QLatin1String("add-outro");
        editor.startAdding();
        editor.setIsEndMode(outro);
        if (outro) {
            editor.setEndDuration(cli::parseIndex(args.at(2, QStringLiteral("LENGTH")), QStringLiteral("LENGTH")));
        } else {
            editor.setStartTime(cli::parseIndex(args.at(2, QStringLiteral("START")), QStringLiteral("START")));
            editor.setEndTime(cli::parseIndex(args.at(3, QStringLiteral("END")), QStringLiteral("END")));
        }
        // A refusal is shown as the panel's toast (on standard error here).
        if (!editor.add().isEmpty()) co_return 1;
        editor.sortForShow();
    } else if (sub == QLatin1String("delete")) {
        const int index = cli::parseIndex(args.at(2, QStringLiteral("INDEX")), QStringLiteral("INDEX"));
        const int count = int(editor.sections().size());
        if (index >= count) throw CliError(QStringLiteral("INDEX %1 is outside the list of %2 skip sections").arg(index).arg(count));
        editor.remove(index);
    } else {
        throw CliError(QStringLiteral("unknown subcommand \"skip %1\"").arg(sub));
    }
    cli::printLine(timeSectionsJson(editor.sections()));
    co_return 0;
}

const CliRegistration skipRegistration(
    QStringLiteral("skip"),
    QStringLiteral("  skip list NAME                    the video's skip sections, [[start, end], ...] in seconds,\n"
                   "                                    sorted by start; the closing section is [99999999, length]\n"
                   "  skip add NAME START END           add the interval START..END (seconds; it may not touch another)\n"
                   "  skip add-outro NAME LENGTH        add the closing section (at most one)\n"
                   "  skip delete NAME INDEX            delete the section at INDEX of the sorted list"),
    skip);

} // namespace
