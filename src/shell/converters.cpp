#include "shell/converters.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "convert/child/module/module_api.h"
#include "convert/common/output.h"

namespace qv::shell {
namespace {

namespace module = convert::module;

// The module's folders go to this program's list, which the start-up clean-up reads.
void remember_here(const std::filesystem::path& dir) { convert::remember_output_dir(dir); }

// Loaded once, kept for the life of the process.
class Converters {
 public:
  explicit Converters(std::filesystem::path file) : file_(std::move(file)) {}

  // The module's convert_file, or null with failure() saying why.
  module::ConvertFileFn convert_file() {
    std::call_once(loaded_, [this] { load(); });
    return convert_file_;
  }
  const std::string& failure() const { return failure_; }

 private:
  void load() {
    // A bare name would send the loader searching the system's library folders.
    if (!file_.is_absolute()) {
      failure_ = "Couldn't load the converters: the program's own folder is unknown.";
      return;
    }
    void* handle = ::dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      failure_ = "Couldn't load the converters: " + std::string(::dlerror());
      return;
    }
    auto entry = reinterpret_cast<module::EntryFn>(::dlsym(handle, module::kEntryName));
    if (entry == nullptr) {
      failure_ = "Couldn't load the converters: " + file_.string() + " has no " + module::kEntryName;
      return;
    }
    convert_file_ = entry(&remember_here);
  }

  const std::filesystem::path file_;
  std::once_flag loaded_;
  module::ConvertFileFn convert_file_ = nullptr;
  std::string failure_;
};

}  // namespace

app::ConvertJob converters_from_module(std::filesystem::path module_file) {
  std::filesystem::path helper = module_file.parent_path() / module::kHelperFileName;
  auto converters = std::make_shared<Converters>(std::move(module_file));
  return [converters, helper = std::move(helper)](const std::filesystem::path& source, const std::optional<std::filesystem::path>& save_dir,
                      std::string_view target,
                      const std::optional<convert::CompressOptions>& options) -> base::Result<convert::ConvertOutput> {
    const module::ConvertFileFn convert_file = converters->convert_file();
    if (convert_file == nullptr) return base::fail(converters->failure());
    return convert_file(helper, source, save_dir, target, options);
  };
}

}  // namespace qv::shell
