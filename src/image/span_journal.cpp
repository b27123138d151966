#include "image/span_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace kormix {

namespace {

// The first bytes of every journal; a file that does not begin with them is not this program's.
constexpr char magic[] = "kormix-install save journal 1\n";
constexpr size_t magic_length = sizeof magic - 1;
// No journal of ours comes near this: a driver's first 4096 bytes, a megabyte of memory, twice.
constexpr size_t largest_journal = 8u << 20;
constexpr size_t longest_name = 255;  // bytes in one part of a path, the usual systems' limit

uint64_t fnv1a(const uint8_t* bytes, size_t length) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (size_t i = 0; i < length; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3u;
    }
    return hash;
}

void put_number(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void put_bytes(std::vector<uint8_t>& out, const uint8_t* bytes, size_t length) {
    out.insert(out.end(), bytes, bytes + length);
}

std::vector<uint8_t> encode(const Journal& journal) {
    std::vector<uint8_t> out(magic, magic + magic_length);
    put_number(out, journal.writer, 8);
    put_number(out, journal.writer_locked ? 1 : 0, 1);
    put_number(out, journal.files.size(), 4);
    for (const std::string& name : journal.files) {
        put_number(out, name.size(), 4);
        put_bytes(out, reinterpret_cast<const uint8_t*>(name.data()), name.size());
    }
    put_number(out, journal.spans.size(), 4);
    for (const JournalSpan& span : journal.spans) {
        put_number(out, span.offset, 8);
        put_number(out, span.before.size(), 4);
        put_bytes(out, span.before.data(), span.before.size());
        put_bytes(out, span.after.data(), span.after.size());
    }
    put_number(out, fnv1a(out.data(), out.size()), 8);
    return out;
}

// Reads what encode wrote; false for anything else, a journal cut short among them.
class Decoder {
public:
    explicit Decoder(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    bool decode(Journal& journal) {
        if (bytes_.size() < magic_length + 8) {
            return false;
        }
        const size_t body = bytes_.size() - 8;
        at_ = body;
        uint64_t sum = 0;
        if (!number(sum, 8) || sum != fnv1a(bytes_.data(), body)) {
            return false;
        }
        at_ = magic_length;
        end_ = body;
        uint64_t locked = 0;
        uint64_t count = 0;
        if (!number(journal.writer, 8) || !number(locked, 1) || locked > 1 || !number(count, 4)) {
            return false;
        }
        journal.writer_locked = locked == 1;
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t length = 0;
            std::vector<uint8_t> name;
            if (!number(length, 4) || !take(name, length)) {
                return false;
            }
            journal.files.emplace_back(name.begin(), name.end());
        }
        if (!number(count, 4)) {
            return false;
        }
        for (uint64_t i = 0; i < count; ++i) {
            JournalSpan span;
            uint64_t length = 0;
            if (!number(span.offset, 8) || !number(length, 4) || !take(span.before, length) ||
                !take(span.after, length)) {
                return false;
            }
            journal.spans.push_back(std::move(span));
        }
        return at_ == end_;
    }

private:
    bool number(uint64_t& value, int bytes) {
        if (end_ - at_ < static_cast<size_t>(bytes)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<uint64_t>(bytes_[at_++]) << (8 * i);
        }
        return true;
    }

    bool take(std::vector<uint8_t>& out, uint64_t length) {
        if (end_ - at_ < length) {
            return false;
        }
        const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(at_);
        out.assign(from, from + static_cast<std::ptrdiff_t>(length));
        at_ += static_cast<size_t>(length);
        return true;
    }

    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
    size_t end_ = 0;
};

// Where the last part of a path begins, by either separator.
size_t last_part(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

// Reads until `length` bytes are in or the file ends.
long read_fully(DriverFile& file, uint8_t* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        const long got = file.read(buffer + done, length - done);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<long>(done);
}

}  // namespace

std::string name_beside(const std::string& path, const std::string& suffix) {
    const size_t start = last_part(path);
    const size_t name_length = path.size() - start;
    if (name_length + suffix.size() <= longest_name) {
        return path + suffix;
    }
    static const char digits[] = "0123456789abcdef";
    std::string digest = "~";
    const uint64_t hash = fnv1a(reinterpret_cast<const uint8_t*>(path.data()) + start, name_length);
    for (int shift = 60; shift >= 0; shift -= 4) {
        digest += digits[(hash >> shift) & 15];
    }
    size_t keep = longest_name - suffix.size() - digest.size();
    // Never in the middle of a UTF-8 sequence: some systems take only valid names.
    while (keep > 0 && (static_cast<uint8_t>(path[start + keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return path.substr(0, start + keep) + digest + suffix;
}

constexpr char journal_suffix[] = ".kormix-journal";

std::string journal_name(const std::string& target) {
    return name_beside(target, journal_suffix);
}

bool is_journal_name(const std::string& path) {
    const size_t length = sizeof journal_suffix - 1;
    return path.size() >= length && path.compare(path.size() - length, length, journal_suffix) == 0;
}

FoundJournal find_journal(DriverFiles& files, const std::string& target) {
    FoundJournal found;
    found.path = journal_name(target);
    // Only the exact name, which costs one look whatever else the folder holds.
    const NameStatus there = files.look_at_exactly(found.path);
    if (there.path.empty()) {
        return found;
    }
    if (there.kind != NameKind::regular) {
        found.kind =
            there.error != 0 ? FoundJournal::Kind::unreadable : FoundJournal::Kind::not_ours;
        found.error = there.error;
        return found;
    }
    std::unique_ptr<DriverFile> file = files.open_read_only(found.path);
    if (!file) {
        found.kind = FoundJournal::Kind::unreadable;
        found.error = files.last_error();
        return found;
    }
    std::vector<uint8_t> bytes(std::min<uint64_t>(there.identity.length, largest_journal) + 1);
    const long got = read_fully(*file, bytes.data(), bytes.size());
    if (got < 0) {
        found.kind = FoundJournal::Kind::unreadable;
        found.error = file->error();
        return found;
    }
    file->close();
    bytes.resize(static_cast<size_t>(got));
    // An empty one is a journal made and not yet written: it holds nothing to lose.
    const size_t compared = std::min(bytes.size(), magic_length);
    if (std::memcmp(bytes.data(), magic, compared) != 0 || bytes.size() > largest_journal) {
        found.kind = FoundJournal::Kind::not_ours;
        return found;
    }
    found.kind = Decoder(bytes).decode(found.journal) ? FoundJournal::Kind::whole
                                                      : FoundJournal::Kind::unfinished;
    return found;
}

int write_journal(DriverFiles& files, const std::string& target, const Journal& journal) {
    const std::string path = journal_name(target);
    const std::vector<uint8_t> bytes = encode(journal);
    std::unique_ptr<DriverFile> file = files.create_new(path, 0600);
    if (!file) {
        return files.last_error();
    }
    int error = 0;
    if (file->write(bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
        error = file->error() != 0 ? file->error() : ENOSPC;
    } else if (!file->sync() || !file->close()) {
        error = file->error();
    }
    file.reset();
    if (error == 0 && !files.flush_folder(path)) {
        error = files.last_error();
    }
    if (error != 0) {
        files.remove(path);
    }
    return error;
}

int remove_journal(DriverFiles& files, const std::string& target) {
    const std::string path = journal_name(target);
    if (!files.remove(path) || !files.flush_folder(path)) {
        return files.last_error();
    }
    return 0;
}

std::optional<TargetState> target_state(DriverFile& target, const Journal& journal) {
    bool all_before = true;
    bool all_after = true;
    bool each_one_or_other = true;
    std::vector<uint8_t> now;
    for (const JournalSpan& span : journal.spans) {
        now.assign(span.before.size(), 0);
        if (!target.seek(span.offset)) {
            return std::nullopt;
        }
        const long got = read_fully(target, now.data(), now.size());
        if (got < 0) {
            return std::nullopt;
        }
        if (static_cast<size_t>(got) != now.size()) {
            return TargetState::other;  // cut short: not the file the journal was made for
        }
        for (size_t i = 0; i < now.size(); ++i) {
            const bool was = now[i] == span.before[i];
            const bool will = now[i] == span.after[i];
            all_before = all_before && was;
            all_after = all_after && will;
            each_one_or_other = each_one_or_other && (was || will);
        }
    }
    if (all_before) {
        return TargetState::before;
    }
    if (all_after) {
        return TargetState::after;
    }
    return each_one_or_other ? TargetState::partly : TargetState::other;
}

bool writer_ended(const FoundJournal& found, const DriverFiles& files) {
    using Kind = FoundJournal::Kind;
    if (files.locks() && (found.kind == Kind::unfinished || found.journal.writer_locked)) {
        return true;
    }
    if (found.kind != Kind::whole) {
        return false;
    }
    // A number this process has now is another process's from before.
    return found.journal.writer == files.process_id() ||
           !files.process_running(found.journal.writer);
}

SpanSave save_spans(DriverFiles& files, const std::string& target_path, DriverFile& target,
                    const Journal& journal, int& error) {
    error = write_journal(files, target_path, journal);
    if (error != 0) {
        return SpanSave::not_begun;
    }
    if (write_spans(target, journal)) {
        // Written whole: a journal that cannot be removed only costs the next run a look.
        remove_journal(files, target_path);
        return SpanSave::written;
    }
    error = target.error();
    if (roll_back_spans(target, journal)) {
        remove_journal(files, target_path);
        return SpanSave::restored;
    }
    return SpanSave::kept_for_next_run;
}

std::optional<std::string> finish_interrupted_spans(DriverFiles& files,
                                                    const std::string& target_path,
                                                    DriverFile& target, const std::string& what,
                                                    std::string& note) {
    using Kind = FoundJournal::Kind;
    note.clear();
    const FoundJournal found = find_journal(files, target_path);
    if (found.kind == Kind::none || found.kind == Kind::not_ours) {
        return std::nullopt;
    }
    if (found.kind == Kind::unreadable) {
        return "the journal " + found.path + " of an earlier save of the " + what +
               " could not be read: " + std::strerror(found.error);
    }
    if (!writer_ended(found, files)) {
        return "the " + what + " is being written by another run (its journal " + found.path +
               " is beside it); try again when it has finished";
    }
    const auto removed = [&](const std::string& said) -> std::optional<std::string> {
        if (remove_journal(files, target_path) != 0) {
            return "the journal " + found.path + " of an earlier save of the " + what +
                   " could not be removed: " + std::strerror(files.last_error());
        }
        note = said;
        return std::nullopt;
    };
    if (found.kind == Kind::unfinished) {
        return removed("an earlier run ended as it began writing the " + what +
                       ", before it changed anything; its unfinished journal " + found.path +
                       " was removed");
    }
    const std::optional<TargetState> state = target_state(target, found.journal);
    if (!state) {
        return "the " + what +
               " could not be read to finish an earlier save: " + std::strerror(target.error());
    }
    switch (*state) {
        case TargetState::other:
            return "the " + what +
                   " was changed since an earlier run ended in the middle of writing it, so its "
                   "journal " +
                   found.path + " is kept as it is; remove it once you have checked the file";
        case TargetState::partly:
            if (!roll_back_spans(target, found.journal)) {
                return "an earlier run ended in the middle of writing the " + what +
                       ", and its old bytes could not be put back from the journal " + found.path +
                       ": " + std::strerror(target.error());
            }
            return removed("an earlier run ended in the middle of writing the " + what +
                           ": its old bytes were put back from the journal " + found.path +
                           ", which was then removed");
        case TargetState::before:
        case TargetState::after:
            break;
    }
    return removed("an earlier run ended in the middle of writing the " + what + ", " +
                   (*state == TargetState::after ? "after" : "before") +
                   " it changed the file; its journal " + found.path + " was removed");
}

bool write_spans(DriverFile& target, const Journal& journal) {
    for (const JournalSpan& span : journal.spans) {
        if (!target.seek(span.offset) || target.write(span.after.data(), span.after.size()) !=
                                             static_cast<long>(span.after.size())) {
            return false;
        }
    }
    return target.sync();
}

bool roll_back_spans(DriverFile& target, const Journal& journal) {
    std::vector<uint8_t> now;
    for (const JournalSpan& span : journal.spans) {
        now.assign(span.before.size(), 0);
        // What cannot be read is put back whole.
        if (!target.seek(span.offset) ||
            read_fully(target, now.data(), now.size()) != static_cast<long>(now.size())) {
            std::transform(span.before.begin(), span.before.end(), now.begin(),
                           [](uint8_t b) { return static_cast<uint8_t>(~b); });
        }
        for (size_t at = 0; at < now.size();) {
            if (now[at] == span.before[at]) {
                ++at;
                continue;
            }
            size_t end = at;
            while (end < now.size() && now[end] != span.before[end]) {
                ++end;
            }
            const size_t length = end - at;
            if (!target.seek(span.offset + at) ||
                target.write(span.before.data() + at, length) != static_cast<long>(length)) {
                return false;
            }
            at = end;
        }
    }
    return target.sync();
}

}  // namespace kormix
