#include "modes/autoshade_editor.h"

#include <iterator>
#include <optional>

#include "dialogue/question_keys.h"
#include "dialogue/sections.h"
#include "modes/mode_menu.h"
#include "modes/mode_tables.h"

namespace kormix {

void edit_autoshade_resolution(Installer& run) {
    DriverImage& image = run.image;
    TextConsole& console = run.console;
    if (image.signature != signature_current) {
        console.pass_over(question_key::autoshade, "the driver is of the older kind");
        return;
    }
    print_heading(console, "      AutoShade 256 Color Rendering Display Resolution", " \n");

    // Unless the driver says it renders with its own record, AutoShade uses the 16-colour mode.
    const bool own_record = image.byte(image.vector_ptr + field::autoshade_select) == 1;
    static constexpr const char* lines[] = {
        "            1.  320 x 200 by 256 colors\n",
        "            2.  640 x 400 by 256 colors\n",
    };
    static constexpr ModeMenu menu{question_key::autoshade,
                                   "Current AutoShade Resolution is:\n",
                                   " \n",
                                   lines,
                                   std::size(lines),
                                   mode_rows_256};
    if (const std::optional<size_t> row =
            ask_mode_row(run, menu, own_record ? image.autoshade_ptr : image.resolution_ptr)) {
        put_mode_row(image, image.autoshade_ptr, mode_table_256[*row - 1]);
    }
}

}  // namespace kormix
