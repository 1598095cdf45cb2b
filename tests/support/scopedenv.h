#pragma once
#include <cstdlib>
#include <optional>
#include <string>

namespace qtx::test {

// Sets (or, with nullptr, removes) an environment variable and puts the old state back.
class CScopedEnv {
public:
    CScopedEnv(std::string name, const char* value) : name(std::move(name)) {
        if (const char* old = std::getenv(this->name.c_str()))
            saved = old;
        Apply(value);
    }
    ~CScopedEnv() { Apply(saved ? saved->c_str() : nullptr); }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    void Apply(const char* value) const {
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

    std::string name;
    std::optional<std::string> saved;
};

} // namespace qtx::test
