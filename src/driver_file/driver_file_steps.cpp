#include "driver_file/driver_file_steps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/driver_save_notes.h"
#include "dialogue/question_keys.h"
#include "driver_file/driver_backup.h"
#include "driver_file/save_journal.h"
#include "image/span_journal.h"

namespace kormix {

namespace {

constexpr const char* read_error = "Disk file I/O error, could not read driver file.";
constexpr const char* write_error = "Disk file I/O error, could not write file.";
constexpr const char* changed_meanwhile =
    "The driver file was changed by another program while this one ran; nothing was written.";
constexpr const char* old_bytes_restored = "The old contents of the driver file were restored.";
constexpr const char* changed_while_written =
    "The driver file was changed by another program while it was being written; its old "
    "contents were not put back.";
constexpr const char* maybe_torn =
    "The driver file may be partly written: its old contents could not be restored.";

bool is_missing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

constexpr const char* locked_elsewhere =
    "is being changed by another run of this program; nothing was written. Try again when it "
    "has finished.";

// The end of the stop's line where --wait gave up.
std::string waited_for(const LockWait& wait) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", wait.seconds.value_or(0));
    return std::string(
               "was still being changed by another run of this program when --wait gave "
               "up after ") +
           seconds + " seconds; nothing was written.";
}

constexpr const char* no_locks =
    "The driver file cannot be locked: its file system takes no locks, so this program cannot "
    "keep another run out. Nothing was written.";
constexpr const char* read_only_file_system =
    "The driver file cannot be written: it lies on a read-only file system. Nothing was written.";

// Errors that say the file system has no locks at all, rather than that one is taken.
bool cannot_lock(int error) {
    return error == ENOLCK || error == ENOSYS || error == EOPNOTSUPP;
}

// Why the name was not found, when it was there but could not be used.
struct Unusable {
    int error = ENOENT;
    std::string path;
    std::string kind;  // what it is, when it is no regular file

    bool missing() const { return kind.empty() && is_missing(error); }
};

Unusable last_failure(const DriverFiles& files) {
    return Unusable{files.last_error(), files.last_error_path(), files.last_error_kind()};
}

// The file and why it could not be used.
std::string reason_of(const Unusable& why) {
    if (!why.kind.empty()) {
        return why.path + " is not a regular file: it is " + why.kind;
    }
    return why.path + ": " + std::strerror(why.error);
}

bool try_name(Installer& run, NameSource source, Unusable& unusable) {
    const std::optional<std::string> found =
        run.files.find(file_name_from(run.driver_path, source));
    if (found) {
        run.file_path = *found;
    } else if (unusable.missing() && !last_failure(run.files).missing()) {
        unusable = last_failure(run.files);
    }
    return found.has_value();
}

// The fixed message, then the file and the system's reason, then what became of the file.
[[noreturn]] void stop_with_text(Installer& run, const char* message, const std::string& reason,
                                 const char* outcome = nullptr) {
    std::string text = std::string(message) + "\n" + reason;
    if (outcome != nullptr) {
        text += std::string("\n") + outcome;
    }
    fatal_stop(run, text.c_str());
}

[[noreturn]] void stop_with_reason(Installer& run, const char* message, const std::string& path,
                                   int error, const char* outcome = nullptr) {
    stop_with_text(run, message, path + ": " + std::strerror(error), outcome);
}

[[noreturn]] void stop_unchanged(Installer& run) {
    const std::string text = std::string(write_error) + "\n" + changed_meanwhile;
    fatal_stop(run, text.c_str());
}

// What a put-back of the loaded bytes came to.
enum class PutBack { restored, failed, not_ours };

// Whether each of the first `count` bytes of `file` is the one loaded or the one this run wrote:
// a file that holds anything else was changed by a program that takes no lock meanwhile, whose
// work a put-back would undo. A read that fails tells nothing, and the old bytes go back then.
bool holds_only_ours(DriverFile& file, const Installer& run, size_t count) {
    std::vector<uint8_t> now(count);
    if (!file.rewind()) {
        return true;
    }
    size_t done = 0;
    while (done < count) {
        const long got = file.read(now.data() + done, count - done);
        if (got < 0) {
            return true;
        }
        if (got == 0) {
            return false;  // cut short
        }
        done += static_cast<size_t>(got);
    }
    for (size_t i = 0; i < count; ++i) {
        if (now[i] != run.loaded_bytes[i] && now[i] != run.image.data()[i]) {
            return false;
        }
    }
    return true;
}

// Writes the loaded bytes back over the first `count` bytes and makes them durable, as long as
// the file holds only what was loaded and what this run wrote. A short write is followed by the
// rest, as long as each write gets something done. It is the last chance to keep the driver
// whole, so a failure gets one more try.
PutBack put_back(DriverFile& file, const Installer& run, size_t count) {
    if (count == 0) {
        return PutBack::restored;
    }
    if (!holds_only_ours(file, run, run.image.loaded_length)) {
        return PutBack::not_ours;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!file.rewind()) {
            continue;
        }
        size_t done = 0;
        while (done < count) {
            const long put = file.write(run.loaded_bytes.data() + done, count - done);
            if (put <= 0) {
                break;
            }
            done += static_cast<size_t>(put);
        }
        if (done == count && file.sync()) {
            return PutBack::restored;
        }
    }
    return PutBack::failed;
}

// Puts the old bytes back through the file still open, then closes it. Once they are on the disk
// a failing close cannot take them away again.
PutBack put_back_and_close(DriverFile& file, const Installer& run, size_t count) {
    const PutBack restored = put_back(file, run, count);
    file.close();
    return restored;
}

// After a failed close the descriptor is gone: the old bytes go back through a new one, and only
// into the same file.
PutBack reopen_and_put_back(Installer& run, size_t count) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<DriverFile> file = run.files.open_read_write(run.file_path);
        if (!file) {
            continue;
        }
        FileIdentity now;
        if (!file->identify(now)) {
            file->close();
            continue;
        }
        if (!now.same_file(run.loaded_identity)) {
            file->close();
            return PutBack::not_ours;
        }
        const PutBack restored = put_back_and_close(*file, run, count);
        if (restored != PutBack::failed) {
            return restored;
        }
    }
    return PutBack::failed;
}

}  // namespace

void ask_driver_name(Installer& run, const std::optional<std::string>& given) {
    TextConsole& console = run.console;
    console.print_message(" \n");
    console.print_message("Enter name of driver to be modified [%s]:", default_driver_name);
    std::string answer;
    if (given) {
        answer = *given;
        console.show_given_answer(answer);
    } else {
        answer = console.read_input_line(question_key::driver_name);
    }
    if (answer.empty()) {
        find_driver_file(run, default_driver_name, NameSource::typed);
    } else {
        find_driver_file(run, answer, given ? NameSource::given : NameSource::typed);
    }
    console.print_message("\n");
}

std::string file_name_from(const std::string& name, NameSource source) {
    if (source == NameSource::given) {
        return name;
    }
    const size_t end = name.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

void find_driver_file(Installer& run, const std::string& name, NameSource source) {
    run.driver_path = name;
    Unusable unusable;
    if (!try_name(run, source, unusable)) {
        run.driver_path += ".COM";
        if (!try_name(run, source, unusable)) {
            // "Does not exist" only of a file that does not.
            std::string text;
            if (unusable.missing()) {
                text = "File " + run.driver_path + " does not exist!";
            } else if (unusable.kind.empty() && unusable.error == ENAMETOOLONG) {
                text = "File " + unusable.path + " cannot exist: its name is too long (" +
                       std::strerror(ENAMETOOLONG) + ").";
            } else if (!unusable.kind.empty()) {
                text = "File " + unusable.path + " is not a regular file: it is " + unusable.kind +
                       ".";
            } else {
                // A name the system refuses to follow says nothing of a file being there.
                const bool there = unusable.error != ENAMETOOLONG && unusable.error != ELOOP;
                text = "File " + unusable.path +
                       (there ? " exists but cannot be opened: " : " cannot be opened: ") +
                       std::strerror(unusable.error);
            }
            text += "\nPlease re-run this program with a different driver name.";
            fatal_stop(run, text.c_str());
        }
    }
}

// The load's failures let the file go first: nothing was written, and a termination signal or
// console close may end the program while the message is written.
void load_driver(Installer& run, LoadAccess access) {
    const LockWait& wait = run.options.wait;
    const bool writing = access == LoadAccess::read_write;
    std::unique_ptr<DriverFile> file = writing ? run.files.open_read_write(run.file_path)
                                               : run.files.open_read_only(run.file_path);
    if (!file) {
        const Unusable why = last_failure(run.files);
        // One that may be read says so, so that its owner knows what is missing.
        const bool refused_writing =
            why.error == EACCES || why.error == EPERM || why.error == EROFS || why.error == ETXTBSY;
        if (writing && why.error == EROFS && why.kind.empty()) {
            stop_with_text(run, read_only_file_system, reason_of(why));
        }
        if (writing && refused_writing && run.files.open_read_only(run.file_path) != nullptr) {
            stop_with_text(run, read_error,
                           why.path + " can be read but not written: " + std::strerror(why.error));
        }
        stop_with_text(run, read_error, reason_of(why));
    }
    auto fail = [&](int error) {
        file.reset();
        run.lock_file.reset();
        stop_with_reason(run, read_error, run.file_path, error);
    };
    if (!file->identify(run.loaded_identity)) {
        fail(file->error());
    }
    if (writing) {
        run.lock_file = run.files.open_to_lock(run.file_path);
        if (!run.lock_file) {
            file.reset();
            stop_with_text(run, read_error, reason_of(last_failure(run.files)));
        }
        FileIdentity locked;
        if (!run.lock_file->identify(locked)) {
            fail(run.lock_file->error());
        }
        if (!locked.same_file(run.loaded_identity)) {
            file.reset();
            run.lock_file.reset();
            stop_with_text(run, read_error, changed_meanwhile);
        }
        // The driver's open is let go while another run's lock is waited for, so that a
        // termination signal ends the wait.
        bool reopen = false;
        int error = 0;
        const auto locked_now = [&] {
            error = run.lock_file->lock() ? 0 : run.lock_file->error();
            if (error != EWOULDBLOCK) {
                return true;  // locked, or a failure that no waiting mends
            }
            if (wait.wait && file) {
                file.reset();
                reopen = true;
            }
            return false;
        };
        wait.until(locked_now);
        if (error != 0) {
            file.reset();
            if (cannot_lock(error)) {
                run.lock_file.reset();
                stop_with_reason(run, no_locks, run.file_path, error);
            }
            if (error != EWOULDBLOCK) {
                fail(error);
            }
            run.lock_file.reset();
            const std::string text = "The driver file " + run.file_path + " " +
                                     (wait.wait ? waited_for(wait) : locked_elsewhere);
            fatal_stop(run, text.c_str());
        }
        // An earlier run's save is put right with the lock held, the driver's open let go
        // meanwhile: the step may stop, and no signal is held back while it says why.
        if (!run.files.look_at_exactly(journal_name(run.file_path)).path.empty()) {
            file.reset();
            finish_interrupted_save(run, true);
            reopen = true;
        }
        if (reopen) {
            file = run.files.open_read_write(run.file_path);
            FileIdentity reopened;
            if (!file || !file->identify(reopened) || !reopened.same_file(run.loaded_identity)) {
                file.reset();
                run.lock_file.reset();
                stop_with_text(run, read_error, changed_meanwhile);
            }
        }
    }
    const long got = file->read(run.image.data(), DriverImage::size);
    if (got < 0) {
        fail(file->error());
    }
    run.image.loaded_length = static_cast<size_t>(got);
    run.loaded_bytes.assign(run.image.data(), run.image.data() + got);
    // Nothing was written, so a failed close loses nothing.
    file->close();
    if (!writing) {
        finish_interrupted_save(run, false);
    }
}

void check_signature(Installer& run) {
    run.image.signature = run.image.image_word(header::signature);
    if (run.image.signature != signature_current && run.image.signature != signature_older) {
        fatal_stop(run, "This is not a current QMT file.", true);
    }
}

void resolve_header(Installer& run) {
    DriverImage& image = run.image;
    struct Block {
        size_t header_offset;
        uint16_t DriverImage::*ptr;
        size_t extent;  // how far past its offset any step reads, writes or copies
    };
    // The resident update copies 16 bytes from the resolution record, two more than it holds.
    const Block blocks[] = {
        {header::vector_pointer, &DriverImage::vector_ptr, block_size::vector},
        {header::resolution_pointer, &DriverImage::resolution_ptr, block_size::resolution_copy},
        {header::config_pointer, &DriverImage::config_ptr, block_size::config},
        {header::cursor_colors_pointer, &DriverImage::cursor_colors_ptr, block_size::cursor_colors},
        {header::autoshade_pointer, &DriverImage::autoshade_ptr, block_size::autoshade},
        {header::colors_pointer, &DriverImage::colors_ptr, block_size::colors},
        {header::palette_pointer, &DriverImage::palette_ptr, block_size::palette},
    };
    bool inside = true;
    for (const Block& block : blocks) {
        const uint16_t pointer = image.image_word(block.header_offset);
        image.*block.ptr = static_cast<uint16_t>(pointer - program_base);
        if (pointer < program_base || image.*block.ptr + block.extent > image.loaded_length) {
            inside = false;
        }
    }
    // A block past the end of the file would take edits that are never saved.
    if (!inside) {
        fatal_stop(run, "Driver file is damaged: its settings lie outside the file.");
    }
}

namespace {

// One save of the driver, in its steps. Writes only over the file that was loaded, and only while
// it still holds what was loaded: the lock keeps other runs of this program out, but another
// program may have changed, shortened or replaced it meanwhile. Once writing has begun, any
// failure puts the loaded bytes back. The save's file blocks the termination signals (or console
// close) while it is open; it is let go before a failure is told, so that a stalled output cannot
// keep the program from ending. With a backup, the save's journal and the backup's copy are made
// before the driver is written, and the copy takes the backup's name after it.
class Save {
public:
    explicit Save(Installer& run) : run_(run), back_up_(run.options.backup) {}

    void open_unchanged() {
        file_ = run_.files.open_read_write(run_.file_path);
        if (!file_) {
            stop_with_text(run_, write_error, reason_of(last_failure(run_.files)));
        }
        FileIdentity now;
        if (!file_->identify(now)) {
            fail(file_->error());
        }
        if (!now.same_file(run_.loaded_identity) || now.length != run_.loaded_identity.length) {
            unchanged();
        }
        std::vector<uint8_t> current(length());
        const long got = file_->read(current.data(), length());
        if (got < 0) {
            fail(file_->error());
        }
        if (static_cast<size_t>(got) != length() || current != run_.loaded_bytes) {
            unchanged();
        }
    }

    void copy_for_backup() {
        if (const std::optional<std::string> problem = make_backup(run_, *file_, backup_)) {
            file_.reset();
            fatal_stop(run_, problem->c_str());
        }
        // Had another program put a new file under the driver's name meanwhile, the save's open
        // file would no longer be the one of that name.
        const NameStatus driver_now = run_.files.look_at_exactly(run_.file_path);
        if (!driver_now.identity.same_file(run_.loaded_identity)) {
            drop_copy();
            unchanged();
        }
    }

    void write_driver() {
        if (!file_->rewind()) {
            const int error = file_->error();
            fail(error, back_up_ ? drop_copy().c_str() : nullptr);
        }
        const long put = file_->write(run_.image.data(), length());
        if (put != static_cast<long>(length())) {
            const int error = file_->error();
            // A write that failed outright wrote nothing; a short one its first `put` bytes.
            const size_t touched = put > 0 ? static_cast<size_t>(put) : 0;
            fail(error, outcome(put_back_and_close(*file_, run_, touched)));
        }
        if (!file_->sync()) {
            const int error = file_->error();
            fail(error, outcome(put_back_and_close(*file_, run_, length())));
        }
        if (!file_->close()) {
            // The descriptor is gone, but `file_` and its signal block stay until the old bytes
            // are back.
            const int error = file_->error();
            fail(error, outcome(reopen_and_put_back(run_, length())));
        }
    }

    void put_backup_in_place() {
        if (const std::optional<std::string> problem =
                kormix::put_backup_in_place(run_, backup_, folder_problem_)) {
            // The driver goes back to its old bytes, so that it is never new beside no backup.
            const std::string text = *problem + "\n" + outcome(reopen_and_put_back(run_, length()));
            file_.reset();
            fatal_stop(run_, text.c_str());
        }
        if (const std::optional<std::string> left = end_save_journal(run_)) {
            journal_problem_ = *left;
        }
    }

    void finish() {
        // Noted before the file is dropped, which unblocks the termination signals: a signal or
        // console close from then on says on standard error that the driver file was saved.
        note_driver_file_saved();
        file_.reset();
        run_.lock_file.reset();
        if (!folder_problem_.empty()) {
            fatal_stop(run_, (run_.backup_note + " " + folder_problem_).c_str());
        }
        std::string said = run_.backup_note;
        if (!journal_problem_.empty()) {
            said += "\n" + journal_problem_;
        }
        if (!said.empty()) {
            run_.console.print_message("\n%s\n", said.c_str());
        }
    }

private:
    size_t length() const { return run_.image.loaded_length; }

    [[noreturn]] void fail(int error, const char* told = nullptr) {
        file_.reset();
        stop_with_reason(run_, write_error, run_.file_path, error, told);
    }

    [[noreturn]] void unchanged() {
        file_.reset();
        stop_unchanged(run_);
    }

    // The backup's copy and the journal go where the driver is left as it was; what became of
    // the backup's name.
    const std::string& drop_copy() {
        told_ = drop_backup(run_, backup_);
        if (const std::optional<std::string> left = end_save_journal(run_)) {
            told_ += " " + *left;
        }
        return told_;
    }

    // What became of the driver, and of the backup too, after a failure once writing had begun.
    const char* outcome(PutBack restored) {
        switch (restored) {
            case PutBack::restored:
                told_ = old_bytes_restored;
                break;
            case PutBack::not_ours:
                told_ = changed_while_written;
                break;
            case PutBack::failed:
                told_ = maybe_torn;
                if (back_up_) {
                    // The journal holds the old bytes for the next run, and the copy the whole
                    // old driver.
                    told_ += "\nThe old driver file is kept whole as " + backup_.temporary +
                             "; the next run puts its first bytes back from the save's journal " +
                             journal_name(run_.file_path) + ".";
                    return told_.c_str();
                }
                return told_.c_str();
        }
        if (back_up_) {
            const std::string dropped = told_ + "\n";
            told_ = dropped + drop_copy();
        }
        return told_.c_str();
    }

    Installer& run_;
    bool back_up_;
    std::unique_ptr<DriverFile> file_;
    PendingBackup backup_;
    std::string told_;
    std::string folder_problem_;
    std::string journal_problem_;
};

}  // namespace

void save_driver(Installer& run) {
    const bool back_up = run.options.backup;
    Save save(run);
    save.open_unchanged();
    if (back_up) {
        save.copy_for_backup();
    }
    save.write_driver();
    if (back_up) {
        save.put_backup_in_place();
    }
    save.finish();
}

}  // namespace kormix
