#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kormix {

// The registers a debugger stub's target description names (its "target.xml" and the files it
// includes), numbered as the protocol numbers them: in the order they are described, from 0 or
// from a register's own regnum.
class TargetRegisters {
public:
    struct Register {
        unsigned number;
        unsigned bits;
    };

    // `fetch` gives the text of an annex of the description ("target.xml" first); MemoryFailure
    // when it cannot, or the description is not one.
    static TargetRegisters read(const std::function<std::string(const std::string&)>& fetch);

    std::optional<Register> find(const std::string& name) const;

private:
    void take(const std::string& text, const std::function<std::string(const std::string&)>& fetch,
              int depth);

    std::map<std::string, Register> registers_;
    unsigned next_ = 0;
    int files_ = 0;
};

}  // namespace kormix
