#include "memory/target_registers.h"

#include "memory/real_mode_memory.h"

namespace kormix {

namespace {

// A description includes a few files at most, one level deep; a loop of includes is no
// description.
constexpr int deepest_include = 4;
constexpr int most_files = 32;

std::string without_comments(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find("<!--", at);
        if (open == std::string::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const size_t close = text.find("-->", open + 4);
        if (close == std::string::npos) {
            break;
        }
        at = close + 3;
    }
    return out;
}

// The value of attribute `name` in the text of one tag; none when the tag has no such attribute.
std::optional<std::string> attribute(const std::string& tag, const std::string& name) {
    size_t at = 0;
    while ((at = tag.find(name, at)) != std::string::npos) {
        const bool starts_word = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' ||
                                            tag[at - 1] == '\n' || tag[at - 1] == '\r');
        size_t equals = at + name.size();
        while (equals < tag.size() && (tag[equals] == ' ' || tag[equals] == '\t')) {
            ++equals;
        }
        if (starts_word && equals < tag.size() && tag[equals] == '=') {
            size_t quote = equals + 1;
            while (quote < tag.size() && (tag[quote] == ' ' || tag[quote] == '\t')) {
                ++quote;
            }
            if (quote < tag.size() && (tag[quote] == '"' || tag[quote] == '\'')) {
                const size_t end = tag.find(tag[quote], quote + 1);
                if (end != std::string::npos) {
                    return tag.substr(quote + 1, end - quote - 1);
                }
            }
            return std::nullopt;
        }
        at += name.size();
    }
    return std::nullopt;
}

std::optional<unsigned> decimal(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 6 ||
        text->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<unsigned>(std::stoul(*text));
}

}  // namespace

TargetRegisters TargetRegisters::read(const std::function<std::string(const std::string&)>& fetch) {
    TargetRegisters registers;
    registers.take(fetch("target.xml"), fetch, 0);
    return registers;
}

void TargetRegisters::take(const std::string& text,
                           const std::function<std::string(const std::string&)>& fetch, int depth) {
    if (++files_ > most_files || depth > deepest_include) {
        throw MemoryFailure{"the target description includes more files than any describes"};
    }
    const std::string body = without_comments(text);
    for (size_t open = body.find('<'); open != std::string::npos; open = body.find('<', open + 1)) {
        const size_t close = body.find('>', open);
        if (close == std::string::npos) {
            break;
        }
        const std::string tag = body.substr(open + 1, close - open - 1);
        const size_t name_end = tag.find_first_of(" \t\r\n/");
        const std::string element = tag.substr(0, name_end);
        if (element == "xi:include") {
            const std::optional<std::string> href = attribute(tag, "href");
            // An annex is a plain file name; anything else is not followed.
            if (!href || href->empty() || href->find_first_of("/\\:#$*} ") != std::string::npos) {
                throw MemoryFailure{"the target description includes a file it cannot mean"};
            }
            take(fetch(*href), fetch, depth + 1);
        } else if (element == "reg") {
            const std::optional<std::string> name = attribute(tag, "name");
            const std::optional<unsigned> bits = decimal(attribute(tag, "bitsize"));
            if (const std::optional<unsigned> number = decimal(attribute(tag, "regnum"))) {
                next_ = *number;
            }
            if (name && bits) {
                registers_.emplace(*name, Register{next_, *bits});
            }
            ++next_;
        }
    }
}

std::optional<TargetRegisters::Register> TargetRegisters::find(const std::string& name) const {
    const auto found = registers_.find(name);
    if (found == registers_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace kormix
