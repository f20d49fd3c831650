#include "Support/Strings.hpp"

namespace plivar {

std::string joined(const std::vector<std::string>& items, std::string_view separator)
{
    std::string text;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (index)
            text += separator;
        text += items[index];
    }
    return text;
}

} // namespace plivar
