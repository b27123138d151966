#include "driver_file/driver_file_steps.h"

#include <string>

namespace kormix {

namespace {

constexpr const char* read_error = "Disk file I/O error, could not read driver file.";
constexpr const char* write_error = "Disk file I/O error, could not write file.";

// Blanks at the end of a name are not part of the file name, so the default finds TARNWICK.COM.
std::string file_name_of(const std::string& name) {
    const size_t end = name.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

bool try_name(Installer& run) {
    const std::optional<std::string> found = run.files.find(file_name_of(run.driver_path));
    if (found) {
        run.file_path = *found;
    }
    return found.has_value();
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
        answer = console.read_input_line();
    }
    find_driver_file(run, answer.empty() ? default_driver_name : answer);
    console.print_message("\n");
}

void find_driver_file(Installer& run, const std::string& name) {
    run.driver_path = name;
    if (!try_name(run)) {
        run.driver_path += ".COM";
        if (!try_name(run)) {
            run.console.print_message("\nFile %s does not exist!\n", run.driver_path.c_str());
            run.console.print_message("Please re-run this program with a different driver name.\n");
            throw FatalStop{};
        }
    }
}

void load_driver(Installer& run, LoadAccess access) {
    std::unique_ptr<DriverFile> file = access == LoadAccess::read_only
                                           ? run.files.open_read_only(run.file_path)
                                           : run.files.open_read_write(run.file_path);
    if (!file) {
        fatal_stop(run, read_error);
    }
    const long got = file->read(run.image.data(), DriverImage::size);
    if (got < 0) {
        fatal_stop(run, read_error);
    }
    run.image.loaded_length = static_cast<size_t>(got);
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

void save_driver(Installer& run) {
    std::unique_ptr<DriverFile> file = run.files.open_read_write(run.file_path);
    if (!file) {
        fatal_stop(run, write_error);
    }
    const size_t length = run.image.loaded_length;
    const long put = length > 0 ? file->write(run.image.data(), length) : 0;
    const bool written = put >= 0 && static_cast<size_t>(put) == length;
    const bool synced = written && file->sync();
    const bool closed = file->close();
    if (!written || !synced || !closed) {
        fatal_stop(run, write_error);
    }
}

}  // namespace kormix
