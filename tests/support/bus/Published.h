// One message as a test saw it published: name, source, data (printable in a test's failure message).
#pragma once

#include <ostream>
#include <string>

namespace tova::test {

struct Published {
    std::wstring name;
    std::wstring publisher;
    std::wstring data;

    bool operator==(const Published&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Published& message) {
        const std::wstring text = message.name + L" / " + message.publisher + L" / " + message.data;
        return out << std::string(text.begin(), text.end());
    }
};

} // namespace tova::test
