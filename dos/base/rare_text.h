// A text that most values holding it do not have, such as an entry's long
// name when long names were not asked for: it takes a pointer's room when
// absent (a std::string takes four times that), and reads as a std::string.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace dos {

class rare_text {
public:
    rare_text() = default;
    rare_text(const rare_text& other) : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
    rare_text(rare_text&&) noexcept = default;
    rare_text& operator=(const rare_text& other) {
        if (this != &other) text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
        return *this;
    }
    rare_text& operator=(rare_text&&) noexcept = default;
    ~rare_text() = default;

    // Holds text; an empty text is the absent one.
    rare_text& operator=(std::string text) {
        if (text.empty())
            text_.reset();
        else
            text_ = std::make_unique<std::string>(std::move(text));
        return *this;
    }

    bool empty() const { return text_ == nullptr; }
    const std::string& str() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return str(); }  // NOLINT: reads as the text it holds
    // The text, moved out; the value is empty after.
    std::string take() {
        std::string out = text_ ? std::move(*text_) : std::string();
        text_.reset();
        return out;
    }

private:
    static const std::string& none() {
        static const std::string empty_text;
        return empty_text;
    }
    std::unique_ptr<std::string> text_;
};

}  // namespace dos
