#include "settings/decoded_settings.h"

#include <algorithm>
#include <cstdio>

#include "colors/color_editors.h"
#include "colors/color_prompt.h"
#include "modes/mode_line.h"

namespace kormix {

namespace {

// The mode line's words without the blanks that align them in the menu.
std::string mode_text(const DriverImage& image, size_t record_offset) {
    const std::string line = mode_description(image, record_offset);
    return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

class Decoder {
public:
    explicit Decoder(const DriverImage& image) : image_(image) {}

    void number(const std::string& name, int value) {
        settings_.push_back(Setting{key(name), value, {}});
    }
    void text(const std::string& name, std::string value) {
        settings_.push_back(Setting{key(name), 0, std::move(value)});
    }
    // A colour as its prompt shows it: in the 4-colour mode, the colour index.
    void color(const std::string& name, size_t offset) {
        const uint8_t stored = image_.byte(offset);
        number(name, image_.resolution_colors_word() == 4 ? four_color_index(stored) : stored);
    }

    DecodedSettings take() { return std::move(settings_); }

private:
    // The settings come in the key table's order, so the search goes on from the last key found
    // and each takes a step or two rather than a pass over the whole table.
    const SettingKey* key(const std::string& name) {
        const std::vector<SettingKey>& keys = setting_keys();
        for (size_t i = next_key_; i < keys.size(); ++i) {
            if (keys[i].name == name) {
                next_key_ = i + 1;
                return &keys[i];
            }
        }
        return find_setting_key(name);
    }

    const DriverImage& image_;
    DecodedSettings settings_;
    size_t next_key_ = 0;
};

}  // namespace

DecodedSettings decode_settings(const DriverImage& image) {
    Decoder out(image);
    const bool current = image.signature == signature_current;
    out.number("signature", image.signature);
    out.text("kind", current ? "current" : "older");
    out.number("vector", image.vector_number());
    if (current) {
        out.text("resolution", mode_text(image, image.resolution_ptr));
        // Unless the driver says it renders with its own record, AutoShade uses the 16-colour one.
        const bool own_record = image.byte(image.vector_ptr + field::autoshade_select) == 1;
        out.text("autoshade",
                 mode_text(image, own_record ? image.autoshade_ptr : image.resolution_ptr));
    }
    if (image.resolution_colors_byte() != 16) {
        out.text("color-model", "neither");
    } else {
        out.text("color-model", is_release_10_model(image) ? "Release 10" : "Release 9");
    }
    out.number("prompt-lines", image.byte(image.config_ptr + field::command_prompt_lines));
    if (!current) {
        return out.take();
    }
    for (const ScreenColorPrompt& prompt : screen_color_prompts) {
        out.color(std::string(prompt.key), screen_color_offset(image, prompt));
    }
    switch (image.resolution_colors_byte()) {
        case 16:
            for (size_t i = 0; i < 16; ++i) {
                out.number("palette." + std::to_string(i), image.byte(image.palette_ptr + i));
            }
            break;
        case 4:
            for (size_t k = 0; k < 4; ++k) {
                out.number("palette." + std::to_string(k),
                           image.byte(image.palette_ptr + four_color_palette_registers[k]));
            }
            break;
        default:
            break;
    }
    out.color("drawing.background", image.drawing_entry(0));
    for (int n = 1; n < 256; ++n) {
        out.color("drawing." + std::to_string(n), image.drawing_entry(n));
    }
    return out.take();
}

std::string format_value(const Setting& setting) {
    switch (setting.key->form) {
        case ValueForm::text:
            return setting.text;
        case ValueForm::decimal:
            return std::to_string(setting.number);
        case ValueForm::hexadecimal: {
            char text[16];
            std::snprintf(text, sizeof text, "%02XH", static_cast<unsigned>(setting.number));
            return text;
        }
    }
    return {};
}

const Setting* find_setting(const DecodedSettings& settings, const std::string& name) {
    for (const Setting& setting : settings) {
        if (setting.name() == name) {
            return &setting;
        }
    }
    return nullptr;
}

std::vector<SettingChange> diff_settings(const DecodedSettings& before,
                                         const DecodedSettings& after) {
    // Every setting's key is an entry of the key table, so its place there is its index.
    const std::vector<SettingKey>& keys = setting_keys();
    std::vector<const Setting*> old_values(keys.size(), nullptr);
    std::vector<const Setting*> new_values(keys.size(), nullptr);
    for (const Setting& setting : before) {
        old_values[static_cast<size_t>(setting.key - keys.data())] = &setting;
    }
    for (const Setting& setting : after) {
        new_values[static_cast<size_t>(setting.key - keys.data())] = &setting;
    }
    std::vector<SettingChange> changes;
    for (size_t i = 0; i < keys.size(); ++i) {
        const SettingKey& key = keys[i];
        const Setting* old_value = old_values[i];
        const Setting* new_value = new_values[i];
        if (old_value == nullptr && new_value == nullptr) {
            continue;
        }
        if (old_value != nullptr && new_value != nullptr && *old_value == *new_value) {
            continue;
        }
        SettingChange change{&key, std::nullopt, std::nullopt};
        if (old_value) {
            change.before = *old_value;
        }
        if (new_value) {
            change.after = *new_value;
        }
        changes.push_back(change);
    }
    return changes;
}

}  // namespace kormix
