#include "driver_file/driver_file_steps.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/driver_save_notes.h"
#include "dialogue/question_keys.h"
#include "driver_file/driver_backup.h"

namespace kormix {

namespace {

constexpr const char* read_error = "Disk file I/O error, could not read driver file.";
constexpr const char* write_error = "Disk file I/O error, could not write file.";
constexpr const char* changed_meanwhile =
    "The driver file was changed by another program while this one ran; nothing was written.";
constexpr const char* old_bytes_restored = "The old contents of the driver file were restored.";
constexpr const char* maybe_torn =
    "The driver file may be partly written: its old contents could not be restored.";

// Blanks at the end of a name are not part of the file name, so the default finds TARNWICK.COM.
std::string file_name_of(const std::string& name) {
    const size_t end = name.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

bool is_missing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

constexpr const char* locked_elsewhere =
    "is being changed by another run of this program; nothing was written. Try again when it "
    "has finished.";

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

bool try_name(Installer& run, Unusable& unusable) {
    const std::optional<std::string> found = run.files.find(file_name_of(run.driver_path));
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
    run.console.print_message("\n%s\n", text.c_str());
    run.console.flush();
    throw FatalStop{text};
}

[[noreturn]] void stop_with_reason(Installer& run, const char* message, const std::string& path,
                                   int error, const char* outcome = nullptr) {
    stop_with_text(run, message, path + ": " + std::strerror(error), outcome);
}

[[noreturn]] void stop_unchanged(Installer& run) {
    const std::string text = std::string(write_error) + "\n" + changed_meanwhile;
    run.console.print_message("\n%s\n", text.c_str());
    run.console.flush();
    throw FatalStop{text};
}

// Writes the loaded bytes back over the first `count` bytes and makes them durable. A short
// write is followed by the rest, as long as each write gets something done. It is the last
// chance to keep the driver whole, so a failure gets one more try.
bool put_back(DriverFile& file, const std::vector<uint8_t>& loaded, size_t count) {
    if (count == 0) {
        return true;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!file.rewind()) {
            continue;
        }
        size_t done = 0;
        while (done < count) {
            const long put = file.write(loaded.data() + done, count - done);
            if (put <= 0) {
                break;
            }
            done += static_cast<size_t>(put);
        }
        if (done == count && file.sync()) {
            return true;
        }
    }
    return false;
}

// Puts the old bytes back through the file still open, then closes it. Once they are on the disk
// a failing close cannot take them away again.
bool put_back_and_close(DriverFile& file, const std::vector<uint8_t>& loaded, size_t count) {
    const bool restored = put_back(file, loaded, count);
    file.close();
    return restored;
}

// After a failed close the descriptor is gone: the old bytes go back through a new one, and only
// into the same file.
bool reopen_and_put_back(Installer& run, size_t count) {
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
            return false;  // not ours to write
        }
        if (put_back_and_close(*file, run.loaded_bytes, count)) {
            return true;
        }
    }
    return false;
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
    find_driver_file(run, answer.empty() ? default_driver_name : answer);
    console.print_message("\n");
}

void find_driver_file(Installer& run, const std::string& name) {
    TextConsole& console = run.console;
    run.driver_path = name;
    Unusable unusable;
    if (!try_name(run, unusable)) {
        run.driver_path += ".COM";
        if (!try_name(run, unusable)) {
            // "Does not exist" only of a file that does not.
            std::string text;
            if (unusable.missing()) {
                text = "File " + run.driver_path + " does not exist!";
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
            console.print_message("\n%s\n", text.c_str());
            throw FatalStop{text};
        }
    }
}

// The load's failures let the file go first: nothing was written, and a termination signal or
// console close may end the program while the message is written.
void load_driver(Installer& run, LoadAccess access) {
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
        if (!run.lock_file->lock()) {
            const int error = run.lock_file->error();
            if (cannot_lock(error)) {
                file.reset();
                run.lock_file.reset();
                stop_with_reason(run, no_locks, run.file_path, error);
            }
            if (error != EWOULDBLOCK) {
                fail(error);
            }
            file.reset();
            run.lock_file.reset();
            const std::string text = "The driver file " + run.file_path + " " + locked_elsewhere;
            run.console.print_message("\n%s\n", text.c_str());
            run.console.flush();
            throw FatalStop{text};
        }
        remove_stale_backups(run);
    }
    const long got = file->read(run.image.data(), DriverImage::size);
    if (got < 0) {
        fail(file->error());
    }
    run.image.loaded_length = static_cast<size_t>(got);
    run.loaded_bytes.assign(run.image.data(), run.image.data() + got);
    // Nothing was written, so a failed close loses nothing.
    file->close();
}

void check_signature(Installer& run) {
    run.image.signature = run.image.image_word(header::signature);
    if (run.image.signature != signature_current && run.image.signature != signature_older) {
        fatal_stop(run, "This is not a current QMT file.");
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

// Writes only over the file that was loaded, and only while it still holds what was loaded: the
// lock keeps other runs of this program out, but another program may have changed, shortened or
// replaced it meanwhile. Once writing has begun, any failure puts the loaded bytes back. The
// save's file blocks the termination signals (or console close) while it is open; it is let go
// before a failure is told, so that a stalled output cannot keep the program from ending.
void save_driver(Installer& run, bool back_up) {
    const size_t length = run.image.loaded_length;
    std::unique_ptr<DriverFile> file = run.files.open_read_write(run.file_path);
    if (!file) {
        stop_with_text(run, write_error, reason_of(last_failure(run.files)));
    }
    auto fail = [&](int error, const char* outcome = nullptr) {
        file.reset();
        stop_with_reason(run, write_error, run.file_path, error, outcome);
    };
    auto unchanged = [&] {
        file.reset();
        stop_unchanged(run);
    };
    FileIdentity now;
    if (!file->identify(now)) {
        fail(file->error());
    }
    if (!now.same_file(run.loaded_identity) || now.length != run.loaded_identity.length) {
        unchanged();
    }
    std::vector<uint8_t> current(length);
    const long got = file->read(current.data(), length);
    if (got < 0) {
        fail(file->error());
    }
    if (static_cast<size_t>(got) != length || current != run.loaded_bytes) {
        unchanged();
    }
    PendingBackup backup;
    if (back_up) {
        if (const std::optional<std::string> problem = make_backup(run, *file, backup)) {
            file.reset();
            fatal_stop(run, problem->c_str());
        }
        // Had another program put a new file under the driver's name meanwhile, the save's open
        // file would no longer be the one of that name.
        const NameStatus driver_now = run.files.look_at(run.file_path);
        if (!driver_now.identity.same_file(run.loaded_identity)) {
            drop_backup(run, backup);
            unchanged();
        }
    }
    // What became of the backup too, where the driver is left as it was.
    std::string outcome;
    auto restored_or_not = [&](bool restored) {
        outcome = restored ? old_bytes_restored : maybe_torn;
        if (back_up) {
            outcome += "\n" + drop_backup(run, backup);
        }
        return outcome.c_str();
    };
    if (!file->rewind()) {
        const int error = file->error();
        if (back_up) {
            outcome = drop_backup(run, backup);
        }
        fail(error, back_up ? outcome.c_str() : nullptr);
    }

    const long put = file->write(run.image.data(), length);
    if (put != static_cast<long>(length)) {
        const int error = file->error();
        // A write that failed outright wrote nothing; a short one its first `put` bytes.
        const size_t touched = put > 0 ? static_cast<size_t>(put) : 0;
        const bool restored = put_back_and_close(*file, run.loaded_bytes, touched);
        fail(error, restored_or_not(restored));
    }
    if (!file->sync()) {
        const int error = file->error();
        const bool restored = put_back_and_close(*file, run.loaded_bytes, length);
        fail(error, restored_or_not(restored));
    }
    if (!file->close()) {
        // The descriptor is gone, but `file` and its signal block stay until the old bytes are
        // back.
        const int error = file->error();
        const bool restored = reopen_and_put_back(run, length);
        fail(error, restored_or_not(restored));
    }
    std::string folder_problem;
    if (back_up) {
        if (const std::optional<std::string> problem =
                put_backup_in_place(run, backup, folder_problem)) {
            // The driver goes back to its old bytes, so that it is never new beside no backup.
            const bool restored = reopen_and_put_back(run, length);
            const std::string text = *problem + "\n" + restored_or_not(restored);
            file.reset();
            fatal_stop(run, text.c_str());
        }
    }
    // Noted before the file is dropped, which unblocks the termination signals: a signal or
    // console close from then on says on standard error that the driver file was saved.
    note_driver_file_saved();
    file.reset();
    run.lock_file.reset();
    if (!folder_problem.empty()) {
        fatal_stop(run, (run.backup_note + " " + folder_problem).c_str());
    }
    if (!run.backup_note.empty()) {
        run.console.print_message("\n%s\n", run.backup_note.c_str());
    }
}

}  // namespace kormix
