/*
 * Adapts SDL for the platform: SdlDisplay opens a window, a renderer and a streaming texture at
 * frame size, uploads each presented frame and lets the renderer stretch it by the integer scale.
 * poll() and wait() pull SDL events and translate() turns them into DisplayEvents in frame
 * coordinates, tracking the left button so moves are reported only while it is down. AudioOutput
 * queues interleaved 16-bit samples to an SDL device or, when none opened, simulates one whose
 * played count advances with the steady clock. Each object inits its SDL subsystem and quits it
 * when destroyed, relying on SDL's per-subsystem reference counting to stay balanced.
 */
#include "plat/gfx/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "plat/debug.h"

namespace plat {

namespace {

constexpr int32_t kMaxAudioChannels = 8;
// 1,048,576 frames; with 8 channels of 2 bytes that is 16 MiB, well inside the Uint32 byte count
// passed to SDL_QueueAudio.
constexpr size_t kMaxAudioWriteFrames = size_t{1} << 20;

// Letter keycodes map to uppercase characters whatever the shift state, e.g. SDLK_c gives 'C'; F1
// to F12 map by offset, which needs DisplayKey::F1 onward to be consecutive. Keys not listed give
// None with character left at 0.
DisplayKey keyFor(SDL_Keycode k, char16_t* character) {
  *character = 0;
  if (k >= SDLK_a && k <= SDLK_z) {
    *character = static_cast<char16_t>(u'A' + (k - SDLK_a));
    return DisplayKey::Character;
  }
  if (k >= SDLK_0 && k <= SDLK_9) {
    *character = static_cast<char16_t>(u'0' + (k - SDLK_0));
    return DisplayKey::Character;
  }
  if (k >= SDLK_F1 && k <= SDLK_F12)
    return static_cast<DisplayKey>(static_cast<uint32_t>(DisplayKey::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_BACKSPACE: return DisplayKey::Back;
    case SDLK_TAB: return DisplayKey::Tab;
    case SDLK_RETURN: case SDLK_KP_ENTER: return DisplayKey::Return;
    case SDLK_ESCAPE: return DisplayKey::Escape;
    case SDLK_SPACE: return DisplayKey::Space;
    case SDLK_LEFT: return DisplayKey::Left;
    case SDLK_RIGHT: return DisplayKey::Right;
    case SDLK_UP: return DisplayKey::Up;
    case SDLK_DOWN: return DisplayKey::Down;
    case SDLK_PAGEUP: return DisplayKey::PageUp;
    case SDLK_PAGEDOWN: return DisplayKey::PageDown;
    case SDLK_HOME: return DisplayKey::Home;
    case SDLK_END: return DisplayKey::End;
    case SDLK_DELETE: return DisplayKey::Delete;
    case SDLK_LCTRL: case SDLK_RCTRL: return DisplayKey::Control;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return DisplayKey::Shift;
    default: return DisplayKey::None;
  }
}

}  // namespace

bool displayAvailable(std::string* reason) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // The offscreen and dummy drivers need no display server, so the environment check is skipped
  // for them.
  const bool offscreen = driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy");
  if (!offscreen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    if (reason) *reason = "no display server (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  // A trial init and quit proves the video subsystem can start; reason is written only on failure
  // and may be null.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (reason) *reason = std::string("SDL video could not start: ") + SDL_GetError();
    return false;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

// The box comes before the program's windows: SDL shows it on its own.
void showStartupErrorBox(const std::string& text, const std::string& caption, StartupBoxIcon icon, bool useDisplay) {
  // Standard error is the fallback when useDisplay is false, no display is available or the box
  // fails; a shown box is also echoed to debug output.
  if (useDisplay && displayAvailable(nullptr)) {
    uint32_t flags = 0;
    if (icon == StartupBoxIcon::Exclamation) flags = SDL_MESSAGEBOX_WARNING;
    if (icon == StartupBoxIcon::Stop) flags = SDL_MESSAGEBOX_ERROR;
    if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr) == 0) {
      debugPrintf("%s: %s\n", caption.c_str(), text.c_str());
      return;
    }
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

// Destroyed in dependency order, texture before its renderer and renderer before its window; the
// subsystem quit always runs because open() creates Impl only after the init succeeded.
struct SdlDisplay::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~Impl() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

SdlDisplay::SdlDisplay(Size frameSize, int scale, std::unique_ptr<Impl> impl)
    : frameSize_(frameSize), scale_(scale), impl_(std::move(impl)) {}

SdlDisplay::~SdlDisplay() = default;

std::unique_ptr<SdlDisplay> SdlDisplay::open(Size frameSize, int scale, const std::string& title,
                                             std::string* error) {
  auto fail = [&](const std::string& what) -> std::unique_ptr<SdlDisplay> {
    if (error) *error = what + ": " + SDL_GetError();
    return nullptr;
  };
  if (scale != 1 && scale != 2) {
    if (error) *error = "scale must be 1 or 2";
    return nullptr;
  }
  if (frameSize.width <= 0 || frameSize.height <= 0 ||
      !Surface::validDimensions(int64_t{frameSize.width} * scale, int64_t{frameSize.height} * scale)) {
    if (error) *error = "bad frame size";
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL video could not start");
  auto impl = std::make_unique<Impl>();  // from here on, Impl's destructor quits the subsystem
  impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  frameSize.width * scale, frameSize.height * scale, 0);
  if (!impl->window) return fail("no window");
  impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  // Falls back to the software renderer when no other renderer can be created.
  if (!impl->renderer) impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  if (!impl->renderer) return fail("no renderer");
  // Set before the texture is created because SDL reads the scale quality hint at texture
  // creation, so the scaled frame keeps hard pixel edges.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The texture stays at frame size; RenderCopy with null rectangles stretches it over the window,
  // so at scale 2 each frame pixel covers 2×2 window pixels. ARGB8888 matches the 0xAARRGGBB Pixel
  // word.
  impl->texture = SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, frameSize.width, frameSize.height);
  if (!impl->texture) return fail("no texture");
  // Without this SDL sends no SDL_TEXTINPUT events, and no Text events would reach the sink.
  SDL_StartTextInput();
  return std::unique_ptr<SdlDisplay>(new SdlDisplay(frameSize, scale, std::move(impl)));
}

Status SdlDisplay::present(const Surface& frame) {
  // The frame must match the texture exactly; the pitch of width × 4 bytes treats rows as packed.
  if (frame.width() != frameSize_.width || frame.height() != frameSize_.height) return E_INVALIDARG;
  if (SDL_UpdateTexture(impl_->texture, nullptr, frame.data(),
                        frame.width() * static_cast<int>(sizeof(Pixel))) != 0)
    return E_FAIL;
  SDL_RenderClear(impl_->renderer);
  SDL_RenderCopy(impl_->renderer, impl_->texture, nullptr, nullptr);
  SDL_RenderPresent(impl_->renderer);
  return S_OK;
}

bool SdlDisplay::translate(const void* raw, DisplayEvent* out) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  // Modifier flags are sampled at translation time and filled in for every event kind.
  const SDL_Keymod mods = SDL_GetModState();
  out->control = (mods & KMOD_CTRL) != 0;
  out->shift = (mods & KMOD_SHIFT) != 0;
  // Window coordinates are divided by the scale and clamped into the frame: at scale 2 on a
  // 320-wide frame, x = 641 gives 320, clamped to 319.
  auto toFrame = [&](int x, int y) {
    return Point{std::clamp(x / scale_, 0, frameSize_.width - 1),
                 std::clamp(y / scale_, 0, frameSize_.height - 1)};
  };
  switch (e.type) {
    case SDL_QUIT:
      out->kind = DisplayEvent::Kind::Quit;
      return true;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) return false;
      pointerDown_ = true;
      out->kind = DisplayEvent::Kind::PointerDown;
      out->position = toFrame(e.button.x, e.button.y);
      return true;
    case SDL_MOUSEBUTTONUP:
      // An up with no matching left-button down is dropped, so the sink never sees an unpaired
      // PointerUp.
      if (e.button.button != SDL_BUTTON_LEFT || !pointerDown_) return false;
      pointerDown_ = false;
      out->kind = DisplayEvent::Kind::PointerUp;
      out->position = toFrame(e.button.x, e.button.y);
      return true;
    case SDL_MOUSEMOTION:
      // A touch screen only reports movement while touched.
      if (!pointerDown_) return false;
      out->kind = DisplayEvent::Kind::PointerMove;
      out->position = toFrame(e.motion.x, e.motion.y);
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out->key = keyFor(e.key.keysym.sym, &out->character);
      if (out->key == DisplayKey::None) return false;
      out->kind = e.type == SDL_KEYDOWN ? DisplayEvent::Kind::KeyDown : DisplayEvent::Kind::KeyUp;
      return true;
    case SDL_TEXTINPUT: {
      // One UTF-16 unit per event: the keyboard input needs ASCII and kana at most.
      const auto* s = reinterpret_cast<const unsigned char*>(e.text.text);
      char32_t cp = 0;
      // Only the first code point of the text is decoded, from one to three UTF-8 bytes; "ア" as E3
      // 82 A2 gives 0x3000 | 0x80 | 0x22 = 0x30A2.
      if (s[0] < 0x80) cp = s[0];
      else if ((s[0] & 0xE0) == 0xC0 && s[1]) cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
      else if ((s[0] & 0xF0) == 0xE0 && s[1] && s[2])
        cp = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
      // cp stays 0 for empty text, four-byte sequences and stray continuation bytes, and those
      // events are dropped.
      if (cp == 0 || cp > 0xFFFF) return false;
      out->kind = DisplayEvent::Kind::Text;
      out->character = static_cast<char16_t>(cp);
      return true;
    }
    default:
      return false;
  }
}

// Drains every pending event; the count includes translated events even when sink is empty.
int SdlDisplay::poll(const DisplayEventSink& sink) {
  int count = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    DisplayEvent out;
    if (translate(&e, &out)) {
      ++count;
      if (sink) sink(out);
    }
  }
  return count;
}

int SdlDisplay::wait(int timeoutMs, const DisplayEventSink& sink) {
  SDL_Event e;
  // A negative timeout becomes 0, a non-blocking check; 0 is returned on timeout, otherwise the
  // first event is handled and poll() drains the rest.
  if (!SDL_WaitEventTimeout(&e, std::max(0, timeoutMs))) return 0;
  int count = 0;
  DisplayEvent out;
  if (translate(&e, &out)) {
    ++count;
    if (sink) sink(out);
  }
  return count + poll(sink);
}

AudioOutput::AudioOutput(uint32_t device, int32_t sampleRate, int32_t channels)
    : device_(device), sampleRate_(sampleRate), channels_(channels), anchor_(std::chrono::steady_clock::now()) {}

AudioOutput::~AudioOutput() {
  // Quits audio only when a device was opened, since open() already quit the subsystem itself when
  // opening failed.
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

std::unique_ptr<AudioOutput> AudioOutput::open(int32_t sampleRate, int32_t channels,
                                               Status* status, bool silent) {
  if (sampleRate < 8000 || sampleRate > 192000 || channels < 1 || channels > kMaxAudioChannels) {
    if (status) *status = E_INVALIDARG;
    return nullptr;
  }
  uint32_t device = 0;
  // silent skips SDL entirely; device 0 selects the clock-driven simulation in every other method.
  if (!silent && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    SDL_AudioSpec have{};
    // With no allowed changes SDL converts internally, so the device accepts data in exactly the
    // wanted format.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // Unpaused at once, so queued samples start playing as soon as they are written.
    if (device) SDL_PauseAudioDevice(device, 0);
    else SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // Failure to get a device is not an error: an object is still returned, with S_FALSE.
  if (status) *status = device ? S_OK : S_FALSE;  // S_FALSE: silent output
  return std::unique_ptr<AudioOutput>(new AudioOutput(device, sampleRate, channels));
}

// Played frames of the silent sink: they drain at the sample rate while not
// paused, never past what was written.
uint64_t AudioOutput::silentPlayedLocked() const {
  // Callers hold mutex_. With 48000 Hz and 500000 µs since the anchor, drained is 24000 frames; if
  // only 10000 were written beyond playedAtAnchor_, the result is capped there.
  if (paused_) return playedAtAnchor_;
  const auto elapsed = std::chrono::steady_clock::now() - anchor_;
  const uint64_t us = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  const uint64_t drained = us * static_cast<uint64_t>(sampleRate_) / 1000000u;
  return std::min(written_, playedAtAnchor_ + drained);
}

Status AudioOutput::write(const int16_t* samples, size_t frames) {
  if (frames == 0) return S_OK;
  if (!samples) return E_POINTER;
  if (frames > kMaxAudioWriteFrames) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  if (!device_) {
    // A sink that ran dry starts draining again from now, as a device does.
    const uint64_t played = silentPlayedLocked();
    // Without re-anchoring, time spent idle would count as played and new frames would appear to
    // finish instantly.
    if (played >= written_) {
      playedAtAnchor_ = written_;
      anchor_ = std::chrono::steady_clock::now();
    }
    written_ += frames;
    return S_OK;
  }
  written_ += frames;
  // Interleaved bytes: 1024 stereo frames are 1024 × 2 × 2 = 4096 bytes.
  const size_t bytes = frames * static_cast<size_t>(channels_) * sizeof(int16_t);
  return SDL_QueueAudio(device_, samples, static_cast<Uint32>(bytes)) == 0 ? S_OK : E_FAIL;
}

size_t AudioOutput::queuedFrames() const {
  std::lock_guard lock(mutex_);
  if (!device_) return static_cast<size_t>(written_ - silentPlayedLocked());
  return SDL_GetQueuedAudioSize(device_) / (static_cast<size_t>(channels_) * sizeof(int16_t));
}

uint64_t AudioOutput::framesWritten() const {
  std::lock_guard lock(mutex_);
  return written_;
}

uint64_t AudioOutput::framesPlayed() const {
  std::lock_guard lock(mutex_);
  if (!device_) return silentPlayedLocked();
  const uint64_t queued = SDL_GetQueuedAudioSize(device_) / (static_cast<size_t>(channels_) * sizeof(int16_t));
  // flush() empties the SDL queue, so played jumps up to written_; the guard keeps the result from
  // going below 0.
  return written_ >= queued ? written_ - queued : 0;
}

void AudioOutput::pause(bool paused) {
  std::lock_guard lock(mutex_);
  if (device_) {
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    return;
  }
  if (paused == paused_) return;
  // Snapshotting played frames and re-anchoring means time spent paused is never counted, since
  // silentPlayedLocked() returns the frozen value while paused_.
  playedAtAnchor_ = silentPlayedLocked();
  anchor_ = std::chrono::steady_clock::now();
  paused_ = paused;
}

void AudioOutput::flush() {
  std::lock_guard lock(mutex_);
  if (device_) {
    SDL_ClearQueuedAudio(device_);
    return;
  }
  // Everything written counts as played, so queuedFrames() drops to 0 at once.
  playedAtAnchor_ = written_;
  anchor_ = std::chrono::steady_clock::now();
}

}  // namespace plat
