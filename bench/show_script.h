// The show as the benchmark expects to see it: every screen update in playing order, the page it
// leaves, and the steps counted after it. The presenters play it; the arrival detector and the
// lower bound read it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "page/video_buffer.h"
#include "render/screen_output.h"
#include "show/pause.h"

namespace bbs::bench {

inline constexpr std::string_view kPictureFile = "plax.bin";
inline constexpr std::size_t kPictureHeaderBytes = 7;

inline constexpr std::string_view kPromptText = "Press [Enter]";
inline constexpr int kPromptRow = 19;
inline constexpr int kPromptColumn = 35;

inline constexpr std::uint8_t kFrameAttribute = 0x07;     // light grey on black
inline constexpr std::uint8_t kBlankingAttribute = 0x00;  // black on black
inline constexpr std::uint8_t kBrightAttribute = 0x0F;    // the prompt and the credits

// Steps of the whole show: 5000 + 206 x 500 + 1 + 2000 + 1500.
inline constexpr long long kShowSteps = 111'501;

// The step at which frame k (1 to 207) is due, counted from the picture's arrival.
constexpr long long frame_due_step(int k) {
  return 5000 + static_cast<long long>(k - 1) * 500;
}

enum class UpdateKind { picture, frame, blanking, prompt, credits };

struct ShowUpdate {
  UpdateKind kind = UpdateKind::picture;
  int frame = 0;  // 1 to 207 for a marquee frame, else 0
  VideoBuffer page{};
  bool cursor_visible = false;  // only at the prompt, standing after its text
  int cursor_row = 1;
  int cursor_column = 1;
  bool reads_line = false;  // the prompt waits for Enter before its pause
  long long pause_steps = 0;
};

// What the program's renderer is asked to show for `update`.
inline ScreenRequest screen_request(const ShowUpdate& update) {
  ScreenRequest request;
  request.page = &update.page;
  request.cursor_visible = update.cursor_visible;
  request.cursor_row = update.cursor_row;
  request.cursor_column = update.cursor_column;
  return request;
}

struct ShowScript {
  std::vector<ShowUpdate> updates;
  // The index in `updates` of marquee frame k is frame_index[k - 1].
  std::vector<std::size_t> frame_index;
  const ShowUpdate& frame(int k) const { return updates[frame_index[k - 1]]; }
};

// The picture file: a 7-byte header, then 4000 bytes of cells. Nothing if it cannot be read whole.
std::optional<VideoBuffer> read_picture(const std::filesystem::path& file);

// The whole show over `picture`, the marquee frames taken from the program's own table.
ShowScript build_show_script(const VideoBuffer& picture);

}  // namespace bbs::bench
