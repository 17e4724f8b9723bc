// A fresh directory for one test, removed with everything in it afterwards.
// Tests that run the editor in it also make it the working directory.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class tempdir {
  public:
    explicit tempdir(const char *purpose) {
        std::string pattern = (std::filesystem::temp_directory_path() /
                               (std::string("spritedit-") + purpose + "-XXXXXX"))
                                  .string();
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp " << pattern << ": " << strerror(errno);
        path_ = pattern;
    }
    tempdir(const tempdir &) = delete;
    tempdir &operator=(const tempdir &) = delete;
    ~tempdir() {
        leave();
        // A test may have left read-only directories behind; make them removable.
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

    // Makes this the working directory until leave() or the end of the test.
    void enter() {
        if (getcwd(previous_, sizeof previous_) == nullptr || chdir(path_.c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << path_ << ": " << strerror(errno);
        else
            entered_ = true;
    }
    void leave() {
        if (entered_ && chdir(previous_) != 0)
            ADD_FAILURE() << "cannot return to " << previous_ << ": " << strerror(errno);
        entered_ = false;
    }

  private:
    std::string path_;
    char previous_[PATH_MAX] = {};
    bool entered_ = false;
};
