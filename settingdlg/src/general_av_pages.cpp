// The General (109), Video (142) and Audio (143) pages.
//
// Choices made for soundness:
//  - Apply clamps the time-shift seconds to 1..1200 whether or not the edit
//    lost the focus first (the up-down reads and clamps its buddy).
//  - The equaliser preset id 8 is taken only as 0..14; anything else (the
//    skinned general page stores other values there) shows "user defined".
#include <cstring>

#include "VexoEvents.h"
#include "pages.h"
#include "plat/controls.h"
#include "plat/window.h"

namespace settingdlg {
namespace {

// ---- general ----
enum : int32_t {
  // Control ids of the General page's dialog; setTexts, fill and Apply find controls only through
  // these names, so an id here must match the page's dialog template.
  kOsdGroup = 1084, kLanguageLabel = 1085, kLanguageCombo = 1046, kShiftGroup = 1124, kBufferLabel = 1043,
  kBufferEdit = 1127, kBufferUpDown = 1126, kSecondsLabel = 1128, kSyncCheck = 1044, kCaptionGroup = 1125,
  kCaptionCheck = 1045, kCaptionLabel = 1112, kCaptionCombo = 1113,
};
// Bounds of the up-down for the time-shift buffer; its position is set and read within this range,
// so for example a stored 5000 shows as 1200.
constexpr int32_t kShiftMin = 1, kShiftMax = 1200;

// Every language's own name, keyed by LCID (the string table's /LanguageName/ keys).
const char* languageKey(int32_t lcid) {
  // An LCID with no case here falls back to the English key, so an unknown locale still gets a
  // label rather than an empty combo entry.
  switch (lcid) {
    case 1033: return "/LanguageName/English";
    case 1041: return "/LanguageName/Japanese";
    case 1046: return "/LanguageName/Portuguese";
    case 1034: return "/LanguageName/Spanish";
    case 2052: return "/LanguageName/SimplifiedChinese";
    case 1028: return "/LanguageName/TranditionalChinese";
    default: return "/LanguageName/English";
  }
}

}  // namespace

plat::String16 GeneralPage::GetCaption() { return ctx_.text("/SettingDlg/GeneralPage/Caption"); }

void GeneralPage::setTexts() {
  setText(kOsdGroup, "/SettingDlg/GeneralPage/OSDConfig");
  setText(kLanguageLabel, "/SettingDlg/GeneralPage/Language");
  setText(kShiftGroup, "/SettingDlg/GeneralPage/TimeShifting");
  setText(kBufferLabel, "/SettingDlg/GeneralPage/BufferTime");
  setText(kSecondsLabel, "/SettingDlg/GeneralPage/BufferSecond");
  setText(kSyncCheck, "/SettingDlg/GeneralPage/SyncTime");
  setText(kCaptionGroup, "/SettingDlg/GeneralPage/SubtitleSetting");
  setText(kCaptionCheck, "/SettingDlg/GeneralPage/Subtitle");
  setText(kCaptionLabel, "/SettingDlg/GeneralPage/SubtitleLanguage");
}

void GeneralPage::fill() {
  // Languages: each named in its own language.
  const plat::Window combo = item(kLanguageCombo);
  // The combo and lcids_ are rebuilt from scratch, so calling fill again does not add duplicate
  // entries.
  plat::combo::reset(combo);
  lcids_.clear();
  const int32_t current = ctx_.strings->GetLCID();
  // Without a stored language, the loader's current LCID is the default, so the current language
  // gets selected.
  const uint32_t stored = ctx_.storeDword("/Setting/General/Language", static_cast<uint32_t>(current));
  int32_t chosen = 0;
  // Each locale is made current in turn, so ctx_.text looks up its name in that locale; for 1041
  // the entry is the Japanese name of Japanese.
  for (uint32_t i = 0; i < ctx_.strings->GetLocaleCount(); ++i) {
    const int32_t lcid = ctx_.strings->GetLocale(i);
    ctx_.strings->SetLCID(lcid);
    plat::combo::addItem(combo, ctx_.text(languageKey(lcid)), static_cast<uintptr_t>(lcid));
    if (static_cast<uint32_t>(lcid) == stored) chosen = static_cast<int32_t>(i);
    lcids_.push_back(lcid);
  }
  // The loop left the last locale current; restoring it keeps the rest of the dialog in the user's
  // language.
  ctx_.strings->SetLCID(current);
  // chosen stays 0 when no locale matches the stored value, so the first locale is selected then;
  // an empty list selects nothing.
  plat::combo::select(combo, lcids_.empty() ? plat::combo::kNone : chosen);

  const plat::Window updown = item(kBufferUpDown);
  plat::updown::setRange(updown, kShiftMin, kShiftMax);
  // The session's setting 22 is clamped before display, so a value of 0 shows as 1.
  plat::updown::setPosition(updown, static_cast<int32_t>(std::clamp<uint32_t>(ctx_.sessionDword(22), kShiftMin, kShiftMax)));
  // The buffer controls are usable only when the engine offers the time-shift interface; Apply
  // checks the up-down's enabled state to decide whether to write setting 22.
  const bool timeShift = ctx_.hasEngineInterface(IZantTimeShift::iid);
  for (int32_t id : {kBufferLabel, kBufferEdit, kBufferUpDown, kSecondsLabel}) plat::enableItem(window_, id, timeShift);
  plat::setChecked(window_, kSyncCheck, ctx_.sessionDword(12) != 0);

  // Captions of the current channel.
  const plat::Window captions = item(kCaptionCombo);
  plat::combo::reset(captions);
  for (int32_t id : {kCaptionCheck, kCaptionLabel, kCaptionCombo}) plat::enableItem(window_, id, false);
  plat::setChecked(window_, kCaptionCheck, false);
  // -1 means no caption stream is selected; captionsChanged then selects the first entry when
  // captions are switched on.
  captionStream_ = -1;
  // adopt takes over the reference GetCurrentChannel returns, so the channel is released when the
  // McPtr goes out of scope.
  McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(ctx_.session->GetCurrentChannel());
  McPtr<IZantEnum> streams;
  uint32_t count = 0;
  if (channel && plat::succeeded(ctx_.session->EnumStreams(channel.get(), streams.put())) && streams &&
      plat::succeeded(streams->GetCount(&count)) && count > 0) {
    plat::enableItem(window_, kCaptionCheck, true);
    IMcUnknown* object = nullptr;
    // Each enumerated object is queried for IZantStream and then released; a stream that cannot be
    // queried still adds an entry with an empty name, so combo indexes keep matching enumeration
    // order.
    while (streams->Next(1, &object, nullptr) == plat::S_OK && object) {
      McPtr<IZantStream> stream = mcQuery<IZantStream>(object);
      object->Release();
      object = nullptr;
      char16_t name[plat::kMaxPath] = {};
      if (stream) stream->GetName(name, plat::kMaxPath);
      plat::combo::addItem(captions, plat::String16(name, plat::boundedLength(name, plat::kMaxPath)));
    }
    // A negative result leaves captions unchecked with the combo disabled; a stream index checks
    // the box and selects that entry.
    captionStream_ = ctx_.session->GetSelectedStream(channel.get());
    if (captionStream_ >= 0) {
      plat::setChecked(window_, kCaptionCheck, true);
      plat::enableItem(window_, kCaptionLabel, true);
      plat::enableItem(window_, kCaptionCombo, true);
      plat::combo::select(captions, captionStream_);
    }
  }
}

void GeneralPage::captionsChanged() {
  const bool on = plat::isChecked(window_, kCaptionCheck);
  plat::enableItem(window_, kCaptionLabel, on);
  plat::enableItem(window_, kCaptionCombo, on);
  // Re-enabling captions restores the stream that was active on fill, or entry 0 when none was.
  if (on) plat::combo::select(item(kCaptionCombo), captionStream_ >= 0 ? captionStream_ : 0);
}

bool GeneralPage::onMessage(uint32_t message, plat::WParam wp, plat::LParam) {
  if (message == plat::kMsgCommand && plat::commandId(wp) == kCaptionCheck) {
    captionsChanged();
    return true;
  }
  if (message == plat::kMsgCommand && plat::commandId(wp) == kBufferEdit && plat::commandCode(wp) == plat::kEditKillFocus) {
    plat::updown::position(item(kBufferUpDown));  // clamps what was typed
    return true;
  }
  return false;
}

int32_t GeneralPage::Apply() {
  // Before the page window exists nothing was shown or edited, so nothing is written and Apply
  // still reports success.
  if (!window_) return 1;
  const plat::Window combo = item(kLanguageCombo);
  const int32_t sel = plat::combo::selection(combo);
  if (sel >= 0) {
    const int32_t lcid = static_cast<int32_t>(plat::combo::itemData(combo, sel));
    // The language-changed event is posted only on a real change; the frame reacts to it by
    // retranslating every created page and the tabs.
    if (lcid != ctx_.strings->GetLCID()) {
      ctx_.strings->SetLCID(lcid);
      VexoObject::PostEvent(new VexoEventLanguageChanged(static_cast<unsigned>(lcid)));
    }
    // The store gets the chosen LCID even when it equals the current one; it is saved by the frame
    // after every page applies.
    ctx_.store->SetDWORD("/Setting/General/Language", static_cast<uint32_t>(lcid));
  }
  ctx_.session->SetSettingDWORD(12, plat::isChecked(window_, kSyncCheck) ? 1 : 0, 1);
  // Without a current channel the caption choice is skipped entirely.
  if (McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(ctx_.session->GetCurrentChannel())) {
    // A disabled caption check means fill found no caption streams, so the selection is left as
    // the engine has it.
    if (!plat::isWindowEnabled(item(kCaptionCheck))) {
      // No caption streams: nothing to change.
    } else if (!plat::isChecked(window_, kCaptionCheck)) {
      ctx_.session->DisableAllStreams(channel.get());
    } else {
      ctx_.session->SelectStream(channel.get(), plat::combo::selection(item(kCaptionCombo)));
    }
  }
  // The buffer seconds are written only when the time-shift controls were enabled in fill;
  // updown::position yields a value already inside 1..1200.
  if (plat::isWindowEnabled(item(kBufferUpDown)))
    ctx_.session->SetSettingDWORD(22, static_cast<uint32_t>(plat::updown::position(item(kBufferUpDown))), 1);
  return 1;
}

// ---- video ----
namespace {
enum : int32_t {
  kVideoGroup = 1088, kAspectCombo = 1091, kAspectLabel = 1092, kBrightnessBar = 1053, kContrastBar = 1054,
  kSaturationBar = 1055, kSharpnessBar = 1056, kResetButton = 1093,
};
// Bar -> engine setting id, value label, name label, name key.
struct VideoBar {
  // bar is the trackbar's control id, id the session setting it drives, value the label that shows
  // the percentage.
  int32_t bar;
  uint32_t id;
  int32_t value;
  int32_t name;
  const char* key;
};
constexpr VideoBar kVideoBars[] = {
    {kBrightnessBar, 4, 1057, 1064, "/SettingDlg/VideoPage/Brightness"},
    {kContrastBar, 3, 1058, 1065, "/SettingDlg/VideoPage/Contrast"},
    {kSaturationBar, 6, 1059, 1066, "/SettingDlg/VideoPage/Saturation"},
};
// Reference order: ids 1, 4, 6, 3.
constexpr uint32_t kVideoIds[4] = {1, 4, 6, 3};
// Display modes 1 and 2 keep their own combo entry; any other mode, including 0 or an unknown
// value, shows as entry 0.
uint32_t aspectIndex(uint32_t mode) { return mode == 2 ? 2 : mode == 1 ? 1 : 0; }
}  // namespace

plat::String16 VideoPage::GetCaption() { return ctx_.text("/SettingDlg/VideoPage/Caption"); }

void VideoPage::setTexts() {
  setText(kVideoGroup, "/SettingDlg/VideoPage/VideoSetting");
  setText(kAspectLabel, "/SettingDlg/VideoPage/AspectRatio");
  for (const VideoBar& b : kVideoBars) setText(b.name, b.key);
  setText(1067, "/SettingDlg/VideoPage/Sharpness");
  setText(kResetButton, "/SettingDlg/VideoPage/Reset");
  const plat::Window combo = item(kAspectCombo);
  // The selection is read before the reset and selected again afterwards, so a language change
  // keeps the chosen aspect entry.
  const int32_t sel = plat::combo::selection(combo);
  plat::combo::reset(combo);
  plat::combo::addItem(combo, ctx_.text("/SettingDlg/VideoPage/Stretched"));
  plat::combo::addItem(combo, ctx_.text("/SettingDlg/VideoPage/LetterBox"));
  plat::combo::addItem(combo, ctx_.text("/SettingDlg/VideoPage/Cropped"));
  plat::combo::select(combo, sel);
}

void VideoPage::showValues() {
  plat::combo::select(item(kAspectCombo), static_cast<int32_t>(aspectIndex(ctx_.sessionDword(1))));
  for (const VideoBar& b : kVideoBars) {
    // Values above 100 are shown as 100, the trackbars' upper bound.
    const uint32_t value = std::min<uint32_t>(ctx_.sessionDword(b.id), 100);
    plat::trackbar::setPosition(item(b.bar), static_cast<int32_t>(value));
    plat::setItemText(window_, b.value, number16(value) + u"%");
  }
}

void VideoPage::remember() {
  // The four ids in kVideoIds order become the reference that Cancel writes back.
  for (size_t i = 0; i < 4; ++i) reference_[i] = ctx_.sessionDword(kVideoIds[i]);
  haveReference_ = true;
}

void VideoPage::fill() {
  for (const VideoBar& b : kVideoBars) plat::trackbar::setRange(item(b.bar), 0, 100);
  plat::trackbar::setRange(item(kSharpnessBar), 0, 100);
  plat::setItemText(window_, 1060, u"");
  showValues();
  // Only the first fill takes the reference, so a later fill does not overwrite values remembered
  // by Apply.
  if (!haveReference_) remember();
}

bool VideoPage::onMessage(uint32_t message, plat::WParam wp, plat::LParam lp) {
  if (message == plat::kMsgHScroll) {
    // The lParam of a scroll message carries the trackbar's window; matching its id against
    // kVideoBars means the sharpness bar changes no setting.
    const int32_t id = plat::controlId(plat::Window{static_cast<uint32_t>(lp)});
    for (const VideoBar& b : kVideoBars)
      if (b.bar == id) {
        const int32_t pos = plat::trackbar::position(item(b.bar));
        // Bars write to the session at once while dragging, which is why Cancel must restore the
        // reference values.
        ctx_.session->SetSettingDWORD(b.id, static_cast<uint32_t>(pos), 1);
        plat::setItemText(window_, b.value, number16(pos) + u"%");
      }
    return true;
  }
  if (message != plat::kMsgCommand) return false;
  if (plat::commandId(wp) == kAspectCombo && plat::commandCode(wp) == plat::kComboSelChange) {
    const int32_t index = plat::combo::selection(item(kAspectCombo));
    // A selection of -1 is sent as 0, so the engine always receives a valid combo index.
    ctx_.session->SetSettingDWORD(1, static_cast<uint32_t>(std::max(0, index)), 1);
    return true;
  }
  if (plat::commandId(wp) == kResetButton) {
    McPtr<IVexoCmnSetting> defaults;
    // The factory defaults come from a fresh file-backed setting object for the store's company
    // and product; if it cannot be created the bars are just redisplayed.
    if (plat::succeeded(CoCreateVexoCmnSetting(vexo::kSettingKindFile, 1, ctx_.store->GetCompany(), ctx_.store->GetProduct(),
                                               defaults.put())) && defaults) {
      // paths[i] pairs with kVideoIds[i]: display mode with 1, brightness with 4, saturation with
      // 6, contrast with 3.
      const char* paths[4] = {"/Setting/Video/DisplayMode", "/Setting/Video/Brightness", "/Setting/Video/Saturation",
                              "/Setting/Video/Contrast"};
      for (size_t i = 0; i < 4; ++i) {
        uint32_t value = 0;
        // A default that cannot be read leaves that session setting as it is.
        if (plat::succeeded(defaults->GetDWORD(paths[i], &value))) ctx_.session->SetSettingDWORD(kVideoIds[i], value, 1);
      }
    }
    showValues();
    return true;
  }
  return false;
}

int32_t VideoPage::Apply() {
  // Applying makes the current engine values the new reference, so a later Cancel returns only to
  // what was last applied.
  if (window_) remember();
  return 1;
}

int32_t VideoPage::Cancel() {
  // Without a reference, fill never ran, so no bar could have changed the engine.
  if (!haveReference_) return 1;
  for (size_t i = 0; i < 4; ++i) ctx_.session->SetSettingDWORD(kVideoIds[i], reference_[i], 1);
  if (window_) showValues();
  return 1;
}

// ---- audio ----
namespace {
// Band trackbar ids, lowest band first; showPreset's row b sets kBandBars[b].
constexpr int32_t kBandBars[AudioPage::kBands] = {1035, 1046, 1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054};
enum : int32_t { kPresetCombo = 1010, kLeft = 1107, kRight = 1108, kStereo = 1109, kChannelGroup = 1110,
                 kTrackGroup = 1111, kTrackCombo = 1106, kEqGroup = 1094 };
const char* const kPresetKeys[AudioPage::kPresets] = {
    "/SettingDlg/AudioPage/UserDefined", "/SettingDlg/AudioPage/Normal", "/SettingDlg/AudioPage/Pop",
    "/SettingDlg/AudioPage/HipHop", "/SettingDlg/AudioPage/Rap", "/SettingDlg/AudioPage/Jazz",
    "/SettingDlg/AudioPage/Rock", "/SettingDlg/AudioPage/Metal", "/SettingDlg/AudioPage/Dance",
    "/SettingDlg/AudioPage/Classical", "/SettingDlg/AudioPage/Electronic", "/SettingDlg/AudioPage/Folk",
    "/SettingDlg/AudioPage/NewAge", "/SettingDlg/AudioPage/RAndB", "/SettingDlg/AudioPage/EasyListening"};

// A track's name: known language codes in the current language, any other
// code as it is, else the stream's own name.
plat::String16 trackLabel(const DialogContext& ctx, IZantStream* stream) {
  char code[4] = {};
  if (stream && plat::succeeded(stream->GetLanguageCode(code))) {
    // strnlen bounds the length to the four bytes, so a code without a terminator is still read
    // safely.
    const std::string c(code, strnlen(code, 4));
    if (c == "eng") return ctx.text("/LanguageName/English");
    if (c == "chi") return ctx.text("/LanguageName/Chinese");
    if (c == "por") return ctx.text("/LanguageName/Portuguese");
    if (c == "jpn") return ctx.text("/LanguageName/Japanese");
    // An unrecognised code is shown as its letters, so "fre" appears as fre.
    if (!c.empty()) return plat::utf8ToUtf16(c);
  }
  char16_t name[plat::kMaxPath] = {};
  if (stream) stream->GetName(name, plat::kMaxPath);
  return plat::String16(name, plat::boundedLength(name, plat::kMaxPath));
}
}  // namespace

// One row per preset in kPresetKeys order, one gain per band within the trackbars' -12..12 range;
// rows 0 and 1 are flat.
const int8_t AudioPage::kPresetBands[kPresets][kBands] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 1, 0, -2, -4, -4, -2, 0, 1, 2},   {-1, 0, 2, 2, -1, -1, 0, 0, 4, 6},
    {-1, 0, 2, 2, -1, -1, 0, 0, 4, 6},    {0, 0, 0, 4, 4, 4, 0, 2, 3, 4},
    {-2, 0, 2, 4, -2, -2, 0, 0, 4, 4},    {-6, 0, 0, 0, 0, 0, 4, 0, 4, 0},
    {-2, 3, 4, 1, -2, -2, 0, 0, 4, 4},    {0, 8, 8, 4, 0, 0, 0, 0, 2, 2},
    {-6, -1, 4, -2, -2, -4, 0, 0, 6, 6},  {-1, 0, 1, 0, 2, 0, 0, 0, 2, 0},
    {0, 3, 3, 0, 0, 0, 0, 0, 1, 1},       {-2, 0, 2, 1, 0, 0, 0, 0, -2, -4},
    {0, 1, 1, 0, 0, 0, 0, 0, 0, 0}};

plat::String16 AudioPage::GetCaption() { return ctx_.text("/SettingDlg/AudioPage/Caption"); }

void AudioPage::setTexts() {
  setText(kEqGroup, "/SettingDlg/AudioPage/Equalizer");
  setText(kChannelGroup, "/SettingDlg/AudioPage/AudioChannelConfig");
  setText(kTrackGroup, "/SettingDlg/AudioPage/AudioSwitch");
  setText(kLeft, "/SettingDlg/AudioPage/LeftChannel");
  setText(kRight, "/SettingDlg/AudioPage/RightChannel");
  setText(kStereo, "/SettingDlg/AudioPage/Stereo");
  const plat::Window combo = item(kPresetCombo);
  const int32_t sel = plat::combo::selection(combo);
  plat::combo::reset(combo);
  for (const char* key : kPresetKeys) plat::combo::addItem(combo, ctx_.text(key));
  plat::combo::select(combo, sel);
}

void AudioPage::showPreset(int32_t index) {
  plat::combo::select(item(kPresetCombo), index);
  // Index 0 and the none-selected -1 leave the bars where they are; for index 2 the bars become 3,
  // 1, 0, -2 and so on.
  if (index <= 0) return;
  for (int b = 0; b < kBands; ++b) plat::trackbar::setPosition(item(kBandBars[b]), kPresetBands[index][b]);
}

void AudioPage::fill() {
  for (int32_t bar : kBandBars) {
    plat::trackbar::setRange(item(bar), -12, 12);
    plat::enableItem(window_, bar, false);
  }
  // The bands and the preset combo are disabled here, so only the engine's stored preset is shown.
  plat::enableItem(window_, kPresetCombo, false);
  const uint32_t preset = ctx_.sessionDword(8);
  // Setting 8 is used only within 0..14; any larger value shows as user defined.
  showPreset(preset < kPresets ? static_cast<int32_t>(preset) : 0);
  const uint32_t mode = ctx_.sessionDword(9);
  // Mode 1 checks left, 2 right, anything else stereo; onMessage writes the same numbers back.
  plat::checkRadio(window_, kLeft, kStereo, mode == 1 ? kLeft : mode == 2 ? kRight : kStereo);
  referenceChannelMode_ = mode;
  fillTracks();
  // The track enabled when the page was filled is what Cancel returns to.
  referenceTrack_ = selectedTrack_;
}

void AudioPage::fillTracks() {
  const plat::Window combo = item(kTrackCombo);
  plat::combo::reset(combo);
  tracks_.clear();
  selectedTrack_ = -1;
  McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(ctx_.session->GetCurrentChannel());
  McPtr<IZantServiceStreams> streams;
  IZantMediaPlayer* player = ctx_.session->GetMediaPlayer();
  McPtr<IZantEnum> audio;
  if (channel && player && plat::succeeded(player->GetServiceStreams(streams.put())) && streams &&
      plat::succeeded(streams->EnumAudio(channel.get(), audio.put())) && audio) {
    IMcUnknown* object = nullptr;
    while (audio->Next(1, &object, nullptr) == plat::S_OK && object) {
      if (McPtr<IZantStream> s = mcQuery<IZantStream>(object)) {
        plat::combo::addItem(combo, trackLabel(ctx_, s.get()));
        // disabled starts as 1, so a stream whose GetDisabled fails counts as off; the first
        // enabled stream becomes selectedTrack_.
        uint32_t disabled = 1;
        s->GetDisabled(&disabled);
        if (!disabled && selectedTrack_ < 0) selectedTrack_ = static_cast<int32_t>(tracks_.size());
        tracks_.push_back(std::move(s));
      }
      object->Release();
      object = nullptr;
    }
  }
  // With no tracks a placeholder entry is shown; chooseTrack ignores it because tracks_ is empty.
  if (tracks_.empty()) {
    plat::combo::addItem(combo, ctx_.text("/SettingDlg/AudioPage/NotApplicable"));
    plat::combo::select(combo, 0);
    return;
  }
  plat::combo::select(combo, selectedTrack_);
}

void AudioPage::chooseTrack(int32_t index) {
  // Out-of-range indexes, including -1, and the already selected track return without touching the
  // engine.
  if (index < 0 || index >= static_cast<int32_t>(tracks_.size()) || index == selectedTrack_) return;
  McPtr<IZantChannel> channel = McPtr<IZantChannel>::adopt(ctx_.session->GetCurrentChannel());
  McPtr<IZantServiceStreams> streams;
  IZantMediaPlayer* player = ctx_.session->GetMediaPlayer();
  if (!channel || !player || plat::failed(player->GetServiceStreams(streams.put())) || !streams) return;
  // The old track goes off before the new one comes on.
  if (selectedTrack_ >= 0) {
    tracks_[static_cast<size_t>(selectedTrack_)]->SetDisabled(1);
    streams->ApplyAudio(channel.get(), tracks_[static_cast<size_t>(selectedTrack_)].get());
  }
  tracks_[static_cast<size_t>(index)]->SetDisabled(0);
  streams->ApplyAudio(channel.get(), tracks_[static_cast<size_t>(index)].get());
  selectedTrack_ = index;
}

bool AudioPage::onMessage(uint32_t message, plat::WParam wp, plat::LParam) {
  // Any vertical scroll on this page comes from a band bar; the combo falls back to user defined
  // without writing setting 8.
  if (message == plat::kMsgVScroll) {
    // A moved band makes the preset user-defined (the bands are not stored).
    plat::combo::select(item(kPresetCombo), 0);
    return true;
  }
  if (message != plat::kMsgCommand) return false;
  switch (plat::commandId(wp)) {
    case kLeft:
      ctx_.session->SetSettingDWORD(9, 1, 1);
      return true;
    case kRight:
      ctx_.session->SetSettingDWORD(9, 2, 1);
      return true;
    case kStereo:
      ctx_.session->SetSettingDWORD(9, 0, 1);
      return true;
    case kTrackCombo:
      if (plat::commandCode(wp) == plat::kComboSelChange) chooseTrack(plat::combo::selection(item(kTrackCombo)));
      return true;
    case kPresetCombo:
      if (plat::commandCode(wp) == plat::kComboSelChange) {
        const int32_t index = plat::combo::selection(item(kPresetCombo));
        showPreset(index);
        // The preset index is written to the session at once; -1 becomes 0.
        ctx_.session->SetSettingDWORD(8, static_cast<uint32_t>(std::max(0, index)), 1);
      }
      return true;
    default:
      return false;
  }
}

int32_t AudioPage::Apply() {
  if (!window_) return 1;
  // The reference channel mode is read back from the session, taking in changes made by the radio
  // buttons since fill.
  referenceChannelMode_ = ctx_.sessionDword(9);
  referenceTrack_ = selectedTrack_;
  return 1;
}

int32_t AudioPage::Cancel() {
  if (!window_) return 1;
  // The channel mode and track are restored before fill, so fill shows the restored state and
  // takes it as the new reference.
  ctx_.session->SetSettingDWORD(9, referenceChannelMode_, 1);
  chooseTrack(referenceTrack_);
  fill();
  return 1;
}

}  // namespace settingdlg
