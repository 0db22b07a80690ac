#pragma once
#include <filesystem>

namespace tolva::test {

// A fresh folder in the temporary directory (owner-only), removed with its contents.
class GeciciKlasor {
public:
    GeciciKlasor();
    ~GeciciKlasor();
    GeciciKlasor(const GeciciKlasor&) = delete;
    GeciciKlasor& operator=(const GeciciKlasor&) = delete;
    const std::filesystem::path& yol() const { return yol_; }

private:
    std::filesystem::path yol_;
};

}  // namespace tolva::test
