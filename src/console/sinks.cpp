#include "console/sinks.h"

#include <cerrno>
#include <cstring>

namespace kormix {

void CrLfSink::write(const char* data, size_t length) {
    const char* const end = data + length;
    while (data != end) {
        const char* const line_feed =
            static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
        if (line_feed == nullptr) {
            inner_.write(data, static_cast<size_t>(end - data));
            return;
        }
        inner_.write(data, static_cast<size_t>(line_feed - data));
        inner_.write("\r\n", 2);
        data = line_feed + 1;
    }
}

}  // namespace kormix
