/*
 * Lets the user pick a folder or an image and records the choice in the settings. The dialog runs
 * on the blocking pool, its continuation on a worker saves the change, and the reply is posted to
 * the main loop. An icon takes a second blocking job, which turns the image into a PNG before the
 * setting is switched on. App is captured by reference throughout, so it must outlive these jobs.
 */
#include "app/pickers.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "base/utf8.h"
#include "image/check.h"
#include "image/decode.h"
#include "image/encode.h"
#include "image/resize.h"
#include "platform/sys_error.h"
#include "platform/unique_fd.h"

namespace qv::app {
namespace {

using Choice = std::optional<std::filesystem::path>;

void answer(App& app, const Reply& reply, Answer result) {
  // The closure owns a copy of reply and the moved result, since the caller's may be gone by the
  // time the loop runs it.
  app.runtime().to_main([reply, result = std::move(result)]() mutable { reply(std::move(result)); });
}

void answer_settings(App& app, const Reply& reply, const base::Result<Settings>& settings) {
  if (!settings) return answer(app, reply, Answer::failure(settings.error()));
  answer(app, reply, Answer::success(settings_json_value(*settings)));
}

base::Result<void> write_in_place(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; the mode
  // counts only when the file is created.
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.valid()) return base::fail(platform::error_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take less than asked: if 600 of 1000 bytes go out, done is 600 and the next call
    // offers the remaining 400.
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(platform::error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  // Closed by hand because a delayed write error can show up here, and a destructor could not
  // return it.
  if (platform::SysStatus closed = fd.close(); !closed) return base::fail(closed.message());
  return base::ok();
}

void store_icon(App& app, const Reply& reply, const std::filesystem::path& picked) {
  const auto icon = custom_icon_path();
  if (!icon) return answer(app, reply, Answer::failure("Couldn't open the app data folder"));
  app.runtime().spawn_blocking<base::Result<void>>(
      [picked, destination = *icon] { return load_icon_image(picked, destination); },
      [&app, reply](base::Result<base::Result<void>> joined) {
        // The outer result fails when the job threw, the inner when load_icon_image reported an
        // error.
        if (!joined) return answer(app, reply, Answer::failure(joined.error()));
        if (!joined.value()) return answer(app, reply, Answer::failure(joined.value().error()));
        answer_settings(app, reply, update_settings(app.settings(), [](Settings& s) { s.custom_icon = true; }));
      });
}

}  // namespace

base::Result<void> load_icon_image(const std::filesystem::path& source, const std::filesystem::path& destination) {
  // Checked first, so a rejected file never reaches the decoder.
  if (auto checked = image::check_image_file(source); !checked) return std::move(checked).take_error();
  auto picture = image::decode_image_file(source);
  if (!picture) return base::fail("Couldn't read that image: " + picture.error());
  const image::ImageSize size = image::fit_within(picture->size(), kIconSide);
  const image::Picture icon = image::thumbnail(*picture, size.width, size.height);
  auto png = image::encode_other_image(icon, "png");
  if (!png) return std::move(png).take_error();
  return write_in_place(destination, *png);
}

void pick_save_dir_task(App& app, Call call) {
  app.runtime().spawn_blocking<Choice>([&app] { return app.shell().pick_folder(); },
                                       [&app, reply = std::move(call.reply)](base::Result<Choice> joined) {
                                         if (!joined) return answer(app, reply, Answer::failure(joined.error()));
                                         // No path chosen is not a failure: the page gets the
                                         // settings as they stand.
                                         if (!joined.value()) {
                                           return answer_settings(app, reply, settings_snapshot(app.settings()));
                                         }
                                         // A path is raw bytes, but the setting ends up in JSON,
                                         // whose strings must be UTF-8.
                                         const std::string folder = base::decode_utf8_lossy((*joined.value()).native());
                                         answer_settings(app, reply, update_settings(app.settings(), [&folder](Settings& s) {
                                                           s.save_dir = folder;
                                                         }));
                                       });
}

void pick_icon_task(App& app, Call call) {
  app.runtime().spawn_blocking<Choice>([&app] { return app.shell().pick_image_file(); },
                                       [&app, reply = std::move(call.reply)](base::Result<Choice> joined) {
                                         if (!joined) return answer(app, reply, Answer::failure(joined.error()));
                                         if (!joined.value()) {
                                           return answer_settings(app, reply, settings_snapshot(app.settings()));
                                         }
                                         // This runs on a worker, so the decoding goes back to the
                                         // blocking pool.
                                         store_icon(app, reply, *joined.value());
                                       });
}

}  // namespace qv::app
