#include "image/span_journal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "image/memory_driver_files.h"

namespace kormix {
namespace {

Journal two_spans() {
    Journal journal;
    journal.spans.push_back({2, {1, 2, 3}, {7, 8, 9}});
    journal.spans.push_back({10, {4, 5}, {4, 6}});
    journal.files = {"D.COM.copy", "D.BAK"};
    journal.writer = 0x123456789;
    journal.writer_locked = true;
    return journal;
}

std::vector<uint8_t> bytes_of(MemoryDriverFiles& files, const std::string& path) {
    return files.contents(path);
}

// A journal read back is the one written; one cut short anywhere is this program's unfinished
// one, whose target was never written; anything that does not begin as a journal is not ours.
TEST(SpanJournal, ReadsBackWholeOrTellsUnfinishedFromForeign) {
    MemoryDriverFiles files;
    const Journal journal = two_spans();
    ASSERT_EQ(write_journal(files, "dir/D.COM", journal), 0);
    const FoundJournal found = find_journal(files, "dir/D.COM");
    ASSERT_EQ(found.kind, FoundJournal::Kind::whole);
    EXPECT_EQ(found.path, "dir/D.COM.kormix-journal");
    EXPECT_EQ(found.journal.files, journal.files);
    EXPECT_EQ(found.journal.writer, journal.writer);
    EXPECT_TRUE(found.journal.writer_locked);
    ASSERT_EQ(found.journal.spans.size(), 2u);
    EXPECT_EQ(found.journal.spans[1].offset, 10u);
    EXPECT_EQ(found.journal.spans[1].before, journal.spans[1].before);
    EXPECT_EQ(found.journal.spans[1].after, journal.spans[1].after);
    // The same journal again is refused: it is never written over.
    EXPECT_NE(write_journal(files, "dir/D.COM", journal), 0);

    const std::vector<uint8_t> whole = bytes_of(files, found.path);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        files.change_file(found.path, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        EXPECT_EQ(find_journal(files, "dir/D.COM").kind, FoundJournal::Kind::unfinished);
    }
    std::vector<uint8_t> flipped = whole;
    flipped[flipped.size() / 2] ^= 1;
    files.change_file(found.path, flipped);
    EXPECT_EQ(find_journal(files, "dir/D.COM").kind, FoundJournal::Kind::unfinished);

    struct Foreign {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Foreign foreign[] = {{"text", {'n', 'o', 't', 'e', 's'}}, {"one byte", {'x'}}};
    for (const Foreign& f : foreign) {
        SCOPED_TRACE(f.name);
        files.change_file(found.path, f.bytes);
        EXPECT_EQ(find_journal(files, "dir/D.COM").kind, FoundJournal::Kind::not_ours);
    }
    files.remove(found.path);
    files.add_folder(found.path);
    EXPECT_EQ(find_journal(files, "dir/D.COM").kind, FoundJournal::Kind::not_ours);
    files.remove(found.path);
    EXPECT_EQ(find_journal(files, "dir/D.COM").kind, FoundJournal::Kind::none);
    // Another spelling of the journal's name is not the journal.
    files.add_file("dir/d.com.KORMIX-JOURNAL", whole);
    EXPECT_EQ(find_journal(files, "dir/D.COM").kind, FoundJournal::Kind::none);
}

TEST(SpanJournal, AWriteThatFailsLeavesNoJournal) {
    for (int failing = 1; failing <= 4; ++failing) {  // make, write, flush, the folder's flush
        SCOPED_TRACE(failing);
        MemoryDriverFiles files;
        files.faults.fail_operation = failing;
        EXPECT_NE(write_journal(files, "D.COM", two_spans()), 0);
        EXPECT_TRUE(files.names().empty());
    }
}

TEST(SpanJournal, TellsHowTheTargetStandsAndPutsEitherSideBack) {
    const std::vector<uint8_t> before = {0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> target;
        std::optional<TargetState> state;
    };
    const Case cases[] = {
        {"as before", before, TargetState::before},
        {"as after", {0, 0, 7, 8, 9, 0, 0, 0, 0, 0, 4, 6, 0}, TargetState::after},
        {"first span written", {0, 0, 7, 8, 9, 0, 0, 0, 0, 0, 4, 5, 0}, TargetState::partly},
        {"a span cut short", {0, 0, 7, 2, 3, 0, 0, 0, 0, 0, 4, 5, 0}, TargetState::partly},
        {"changed by another", {0, 0, 7, 8, 0, 0, 0, 0, 0, 0, 4, 6, 0}, TargetState::other},
        {"shorter than a span", {0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 4}, TargetState::other},
        {"bytes outside the spans differ",
         {9, 9, 1, 2, 3, 9, 9, 9, 9, 9, 4, 5, 9},
         TargetState::before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDriverFiles files;
        files.add_file("D.COM", c.target);
        std::unique_ptr<DriverFile> file = files.open_read_write("D.COM");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(target_state(*file, two_spans()), c.state);
    }
    MemoryDriverFiles files;
    files.add_file("D.COM", before);
    std::unique_ptr<DriverFile> file = files.open_read_write("D.COM");
    ASSERT_TRUE(write_spans(*file, two_spans()));
    EXPECT_EQ(target_state(*file, two_spans()), TargetState::after);
    ASSERT_TRUE(roll_back_spans(*file, two_spans()));
    EXPECT_EQ(files.contents("D.COM"), before);
    // Only the bytes that differ are written back: one byte of each span here.
    std::vector<uint8_t> half = before;
    half[3] = 8;
    files.change_file("D.COM", half);
    std::unique_ptr<DriverFile> again = files.open_read_write("D.COM");
    const int writes = files.writes();
    ASSERT_TRUE(roll_back_spans(*again, two_spans()));
    EXPECT_EQ(files.writes() - writes, 1);
    EXPECT_EQ(files.contents("D.COM"), before);
    files.faults.read = true;
    EXPECT_EQ(target_state(*file, two_spans()), std::nullopt);
    files.faults.read = false;
    files.faults.sync = true;
    EXPECT_FALSE(write_spans(*file, two_spans()));
}

// Names the system would refuse as too long are cut, at a character's start, and told apart by a
// digest of the whole name; short ones only gain the suffix.
TEST(SpanJournal, NamesBesideATargetFitTheSystemsLimit) {
    EXPECT_EQ(name_beside("a/b/D.COM", ".x"), "a/b/D.COM.x");
    const std::string folder = std::string(300, 'f') + "/";
    const std::string longest(250, 'd');
    const std::string cut = name_beside(folder + longest, ".kormix-journal");
    EXPECT_EQ(cut.size() - folder.size(), 255u);
    EXPECT_EQ(cut.compare(0, folder.size(), folder), 0);
    EXPECT_NE(cut, name_beside(folder + longest.substr(1) + "e", ".kormix-journal"));
    EXPECT_EQ(cut.substr(cut.size() - 15), ".kormix-journal");
    // Two-byte characters from the start: the cut keeps whole ones only.
    std::string accented;
    while (accented.size() < 250) {
        accented += "\xC3\xA9";
    }
    const std::string name = name_beside(accented, ".kormix-journal");
    EXPECT_LE(name.size(), 255u);
    const size_t digest = name.find('~');
    ASSERT_NE(digest, std::string::npos);
    EXPECT_EQ(digest % 2, 0u);
}

}  // namespace
}  // namespace kormix
