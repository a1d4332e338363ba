/*
 * Implements the about, CA and audio settings pages on top of SkinnedSettingPage. Each page lays
 * out its labels from its skin section and fills them with localized text again when a
 * language-changed event arrives. The CA page asks the engine's stream service for the CA id and
 * key-data version each time it is shown or hidden. The audio page lists the current channel's
 * audio streams in a combo that runs parallel to streams_, and on Apply it disables the old stream
 * and enables the chosen one through the engine. It also sets the session's channel mode.
 */
#include "windows/setting/info_pages.h"

#include "VexoEvents.h"
#include "controls/info_bar.h"
#include "windows/setting/general_page.h"

namespace tunora::setting {
namespace {

constexpr uint32_t kWrapFormat = plat::text_format::kWordBreak | plat::text_format::kNoPrefix;
constexpr uint32_t kCAFormat = plat::text_format::kSingleLine | plat::text_format::kBottom |
                               plat::text_format::kVCenter | plat::text_format::kEndEllipsis;
constexpr uint32_t kAudioLabelFormat = plat::text_format::kSingleLine | plat::text_format::kVCenter |
                                       plat::text_format::kEndEllipsis;
// Size of the buffers for engine strings, so at most 255 characters are kept.
constexpr size_t kEngineTextChars = 256;

plat::String16 storeString(const SettingServices& s, const char* path) {
  // The buffer holds 260 characters plus a terminator, and the length is bounded to 260.
  char16_t buffer[261] = {};
  // With no store or a failed read the result is an empty string, so the about label shows only
  // its prefix.
  if (!s.store || plat::failed(s.store->GetString(path, buffer, 261))) return {};
  return plat::String16(buffer, plat::boundedLength(buffer, 260));
}

}  // namespace

// Only these four codes have localized names; any other, such as "fre", is shown as the raw code,
// and an empty code gives an empty name.
plat::String16 AudioLanguageName(const SettingServices& services, std::string_view code) {
  if (code == "eng") return services.text("/LanguageName/English");
  if (code == "chi") return services.text("/LanguageName/Chinese");
  if (code == "por") return services.text("/LanguageName/Portuguese");
  if (code == "jpn") return services.text("/LanguageName/Japanese");
  return plat::utf8ToUtf16(code);
}

// ---- about ----------------------------------------------------------------------

VexoAboutSettingWindowPage::VexoAboutSettingWindowPage(const SettingServices& services, plat::Window settingWindow)
    : SkinnedSettingPage(services, settingWindow, kAboutPageClass, "AboutPage") {
  if (!window_) return;
  addLabel(kAboutVersionLabel, "StaticRect3");
  setTexts();
}

void VexoAboutSettingWindowPage::setTexts() {
  // The version label is the localized prefix followed directly by the stored application version.
  layOutLabel(kAboutVersionLabel, "StaticRect3", sectionColor("AboutTextColor"), kWrapFormat,
              services_.text("/SettingDlg/AboutPage/Version") + storeString(services_, "/ApplicationVersion"));
}

void VexoAboutSettingWindowPage::OnAdded() {
  SkinnedSettingPage::OnAdded();
  // The version plate, drawn over the page's ground under the text.
  if (plat::ImagePtr plate = controls::LoadSkinImage(services_.skin, section_, "VersionLabelBkImg")) {
    const plat::Window w = label(kAboutVersionLabel);
    plat::sendMessage(w, controls::kMsgLabelSetImage, 1, reinterpret_cast<plat::LParam>(&plate));
    // The text keeps clear of the plate's edges.
    const plat::Rect client = plat::clientRect(w);
    // Example: a client rectangle of 0,0,300,60 gives a text area of 24,14,284,56.
    const plat::Rect inside{client.left + 24, client.top + 14, client.right - 16, client.bottom - 4};
    plat::sendMessage(w, controls::kMsgLabelSetTextRect, 0, reinterpret_cast<plat::LParam>(&inside));
  }
}

plat::String16 VexoAboutSettingWindowPage::GetTitle() { return services_.text("/SettingWindow/AboutPage/Title"); }

bool VexoAboutSettingWindowPage::Event(VexoEvent* event) {
  if (event && event->Type() == VexoEventLanguageChanged::kType && window_) setTexts();
  return false;
}

// ---- CA ---------------------------------------------------------------------------

VexoCASettingWindowPage::VexoCASettingWindowPage(const SettingServices& services, plat::Window settingWindow)
    : SkinnedSettingPage(services, settingWindow, kCAPageClass, "CAPage") {
  if (!window_) return;
  addLabel(kCAIdLabel, "StaticRect1");
  addLabel(kCAKeyDataLabel, "StaticRect2");
  setTexts();
}

void VexoCASettingWindowPage::setTexts() {
  plat::String16 id, version;
  // The pointer is only borrowed here and is never released.
  IZantServiceStreams* streams = nullptr;
  if (services_.session &&
      !plat::failed(services_.session->QueryEngineInterface(IZantServiceStreams::iid, reinterpret_cast<void**>(&streams))) &&
      streams) {
    McPtr<IZantCAInfo> ca;
    if (!plat::failed(streams->GetCAInfo(ca.put())) && ca) {
      char16_t buffer[kEngineTextChars] = {};
      if (!plat::failed(ca->GetCAId(buffer, kEngineTextChars)))
        id.assign(buffer, plat::boundedLength(buffer, kEngineTextChars - 1));
      char16_t kda[kEngineTextChars] = {};
      if (!plat::failed(ca->GetKeyDataVersion(kda, kEngineTextChars)))
        version.assign(kda, plat::boundedLength(kda, kEngineTextChars - 1));
    }
  }
  // An empty id or version, whether from a failed query or no session, shows the Unknown text.
  const plat::String16 unknown = services_.text("/SettingDlg/CAPage/Unknown");
  const plat::ColorRef color = sectionColor("CATextColor");
  layOutLabel(kCAIdLabel, "StaticRect1", color, kCAFormat,
              services_.text("/SettingWindow/CAPage/CAID") + u" " + (id.empty() ? unknown : id));
  layOutLabel(kCAKeyDataLabel, "StaticRect2", color, kCAFormat,
              services_.text("/SettingWindow/CAPage/KDAVersion") + u" " + (version.empty() ? unknown : version));
}

void VexoCASettingWindowPage::Show() {
  // The texts are read again before the page shows, so the engine values are current.
  setTexts();
  SkinnedSettingPage::Show();
}

void VexoCASettingWindowPage::Hide() {
  SkinnedSettingPage::Hide();
  setTexts();
}

plat::String16 VexoCASettingWindowPage::GetTitle() { return services_.text("/SettingWindow/CAPage/Title"); }

bool VexoCASettingWindowPage::Event(VexoEvent* event) {
  if (event && event->Type() == VexoEventLanguageChanged::kType && window_) setTexts();
  return false;
}

// ---- audio ------------------------------------------------------------------------

VexoAudioSettingWindowPage::VexoAudioSettingWindowPage(const SettingServices& services, plat::Window settingWindow)
    : SkinnedSettingPage(services, settingWindow, kAudioPageClass, "AudioPage") {
  if (!window_) return;
  addLabel(kAudioChannelLabel, "ComboxLabelRect0");
  addLabel(kAudioStreamLabel, "ComboxLabelRect1");
  addCombo(kComboAudioChannelMode, "ComboxRect0");
  addCombo(kComboAudioStream, "ComboxRect1");
  setComboFont(kComboAudioChannelMode);
  setComboFont(kComboAudioStream);
  setLabels();
  // The stream list is not filled until the page is shown.
  fillChannelMode();
}

void VexoAudioSettingWindowPage::setLabels() {
  const plat::ColorRef color = sectionColor("AudioTextColor");
  layOutLabel(kAudioChannelLabel, "ComboxLabelRect0", color, kAudioLabelFormat,
              services_.text("/SettingWindow/AudioPage/AudioChannelConfig"));
  layOutLabel(kAudioStreamLabel, "ComboxLabelRect1", color, kAudioLabelFormat,
              services_.text("/SettingWindow/AudioPage/AudioSwitch"));
}

void VexoAudioSettingWindowPage::OnAdded() {
  SkinnedSettingPage::OnAdded();
  if (plat::ImagePtr plate = controls::LoadSkinImage(services_.skin, section_, "ComboxLabelBkImg")) {
    // Both labels get the same plate image.
    for (int32_t id : {kAudioChannelLabel, kAudioStreamLabel})
      plat::sendMessage(label(id), controls::kMsgLabelSetImage, 1, reinterpret_cast<plat::LParam>(&plate));
  }
}

void VexoAudioSettingWindowPage::fillChannelMode() {
  resetCombo(kComboAudioChannelMode);
  for (const char* key : {"/SettingDlg/AudioPage/LeftChannel", "/SettingDlg/AudioPage/RightChannel",
                          "/SettingDlg/AudioPage/Stereo"})
    addComboEntry(kComboAudioChannelMode, services_.text(key));
  uint32_t mode = 0;
  const bool have = services_.session &&
                    !plat::failed(services_.session->GetSettingDWORD(kSessionSettingChannelMode, &mode));
  selectComboEntry(kComboAudioChannelMode, have ? ChannelModeEntry(mode) : -1);
  // Filling from the session is not a user choice, so Apply will not write it back.
  setTouched(kComboAudioChannelMode, false);
}

IZantServiceStreams* VexoAudioSettingWindowPage::serviceStreams() const {
  IZantServiceStreams* streams = nullptr;
  if (!services_.session ||
      plat::failed(services_.session->QueryEngineInterface(IZantServiceStreams::iid, reinterpret_cast<void**>(&streams))))
    return nullptr;
  return streams;  // lent by the session, no reference taken
}

void VexoAudioSettingWindowPage::fillStreams() {
  resetCombo(kComboAudioStream);
  // streams_ runs parallel to the combo: entry i is streams_[i]. enabled_ is the index of the
  // first stream that is not disabled, or -1.
  streams_.clear();
  enabled_ = -1;
  // The channel is remembered so Apply can tell whether streams_ still belongs to the current
  // channel.
  channel_ = services_.session ? McPtr<IZantChannel>::adopt(services_.session->GetCurrentChannel()) : nullptr;
  IZantServiceStreams* engine = channel_ ? serviceStreams() : nullptr;
  McPtr<IZantEnum> list;
  if (engine && !plat::failed(engine->EnumAudio(channel_.get(), list.put())) && list) {
    IMcUnknown* item = nullptr;
    // Items are taken one at a time until Next stops returning S_OK.
    while (list->Next(1, &item, nullptr) == plat::S_OK && item) {
      if (McPtr<IZantStream> stream = mcQuery<IZantStream>(item)) {
        char code[4] = {};
        if (plat::failed(stream->GetLanguageCode(code))) code[0] = 0;
        // The code is cut to at most three characters and always terminated.
        code[3] = 0;
        addComboEntry(kComboAudioStream, AudioLanguageName(services_, std::string_view(code)));
        uint32_t disabled = 1;
        // disabled starts at 1, so a failed query counts as disabled, and only the first enabled
        // stream is recorded.
        if (!plat::failed(stream->GetDisabled(&disabled)) && disabled == 0 && enabled_ < 0)
          enabled_ = static_cast<int32_t>(streams_.size());
        // Only items that answer as streams get both an entry and a slot, so the combo index and
        // the streams_ index stay aligned.
        streams_.push_back(std::move(stream));
      }
      item->Release();
      item = nullptr;
    }
  }
  // The placeholder entry has index 0 but streams_ is empty, so Apply's range check ignores it.
  if (streams_.empty()) {
    // Nothing to choose: one entry says so.
    addComboEntry(kComboAudioStream, services_.text("/SettingDlg/AudioPage/NotApplicable"));
    selectComboEntry(kComboAudioStream, 0);
  } else {
    selectComboEntry(kComboAudioStream, enabled_);
  }
  if (const plat::Window w = combo(kComboAudioStream)) plat::enableWindow(w, true);
  setTouched(kComboAudioStream, false);
}

void VexoAudioSettingWindowPage::Show() {
  SkinnedSettingPage::Show();
  fillChannelMode();
  fillStreams();
}

plat::String16 VexoAudioSettingWindowPage::GetTitle() { return services_.text("/SettingWindow/AudioPage/Title"); }

int32_t VexoAudioSettingWindowPage::Apply() {
  if (touched(kComboAudioChannelMode)) {
    if (auto mode = ChannelModeOfEntry(comboSelection(kComboAudioChannelMode)); mode && services_.session)
      services_.session->SetSettingDWORD(kSessionSettingChannelMode, *mode, 1);
    setTouched(kComboAudioChannelMode, false);
  }
  if (touched(kComboAudioStream)) {
    // The mark is cleared first so that every early return below still drops it.
    setTouched(kComboAudioStream, false);
    const int32_t chosen = comboSelection(kComboAudioStream);
    // Example: choosing the stream that is already enabled does nothing.
    if (chosen < 0 || chosen >= static_cast<int32_t>(streams_.size()) || chosen == enabled_ || !services_.session)
      return 1;
    McPtr<IZantChannel> current = McPtr<IZantChannel>::adopt(services_.session->GetCurrentChannel());
    IZantServiceStreams* engine = serviceStreams();
    // If the channel changed since fillStreams, streams_ belongs to the old channel and nothing is
    // applied.
    if (!current || current.get() != channel_.get() || !engine) return 1;
    // The old stream is disabled and applied first, so only the chosen one ends up enabled.
    if (enabled_ >= 0) {
      IZantStream* old = streams_[static_cast<size_t>(enabled_)].get();
      old->SetDisabled(1);
      engine->ApplyAudio(current.get(), old);
    }
    IZantStream* next = streams_[static_cast<size_t>(chosen)].get();
    next->SetDisabled(0);
    // enabled_ moves only when the engine accepted the new stream.
    if (!plat::failed(engine->ApplyAudio(current.get(), next))) enabled_ = chosen;
  }
  return 1;
}

int32_t VexoAudioSettingWindowPage::Reset() {
  if (McPtr<IVexoCmnSetting> factory = services_.factoryStore()) {
    uint32_t mode = 0;
    // The factory mode goes straight to the session, and the store is left unchanged.
    if (!plat::failed(factory->GetDWORD("/Setting/Audio/ChannelMode", &mode)) && services_.session)
      services_.session->SetSettingDWORD(kSessionSettingChannelMode, mode, 1);
  }
  fillChannelMode();
  // The first stream is offered; Apply enables it.
  if (!streams_.empty()) {
    selectComboEntry(kComboAudioStream, 0);
    // Marking it touched makes the next Apply enable stream 0 unless stream 0 is already enabled.
    setTouched(kComboAudioStream, true);
  }
  return 1;
}

bool VexoAudioSettingWindowPage::Event(VexoEvent* event) {
  if (event && event->Type() == VexoEventLanguageChanged::kType && window_) {
    setLabels();
    // Refilling both combos also drops any choices not yet applied.
    fillChannelMode();
    fillStreams();
  }
  return false;
}

}  // namespace tunora::setting
