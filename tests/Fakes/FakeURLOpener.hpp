#pragma once
// Records every URL handed to the system instead of opening it.

#include "Plivar/Interfaces/ExternalURLOpening.hpp"

#include <string>
#include <vector>

namespace plivar {

class FakeURLOpener final : public ExternalURLOpening {
public:
    std::vector<std::string> opened;

    void openURL(const std::string& url) override { opened.push_back(url); }
};

} // namespace plivar
