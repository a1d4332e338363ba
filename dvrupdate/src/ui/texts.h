// The tool's own texts. They are shown as they stand: the quotation marks
// inside some of them (ASCII in some, typographic in others) belong to them.
#pragma once

namespace dashlift::text {

// The title shown at the top of the main window.
inline constexpr char16_t kTitle[] = u"<< DVR Firmware Update Tool >>";
inline constexpr char16_t kWarning[] = u"ファームウェアをアップデートしている間は、外部電源を抜かないで下さい。";
// For example, toolVersionText with {0, 1, 0} through this prefix and "%d.%d.%02d" gives "Update
// Tool : V0.1.00". The build number is padded to two digits.
inline constexpr char16_t kToolVersionFormat[] = u"Update Tool : V";  // + "%d.%d.%02d"
inline constexpr char16_t kDvrReading[] = u"DVR : 読み込み中";
// This prefix ends in "V", so the version text is appended directly after it.
inline constexpr char16_t kDvrPrefix[] = u"DVR : V";
inline constexpr char16_t kDvrNone[] = u"DVR :";
inline constexpr char16_t kNext[] = u"Next";
inline constexpr char16_t kPowerOn[] = u"Power On";
inline constexpr char16_t kUpdate[] = u"Update";

// State -1.
inline constexpr char16_t kConnectPower[] = u"1. 本体に外部電源を接続して下さい。";
// Item 2 of the state -1 page. The "Power On" line below has no number of its own and belongs to
// this item.
inline constexpr char16_t kCheckSlotEmpty[] = u"2. DVR用SDカード挿入口にSDカードが入っていないことを確認して下さい。";
inline constexpr char16_t kPressPowerOn[] = u"\"Power On\" ボタンを押下して下さい。";
// State 0.
inline constexpr char16_t kPressNext[] = u"3.“Next” ボタンを押下して下さい。";
// This line and the next three begin with a space, so they read as continuation lines under item
// 3. They are not numbered items.
inline constexpr char16_t kIfCardInSlot[] = u" DVR用SDカード挿入口にSDカードが入っている場合、";
inline constexpr char16_t kNextNotShown[] = u" Nextボタンは表示されません。";
inline constexpr char16_t kCannotUpdate[] = u" 異常が発生した為、アップデート出来ません。";
inline constexpr char16_t kPressExitTopRight[] = u" 画面右上の終了ボタンを押下して下さい。";
// State 1.
inline constexpr char16_t kPutFileOnCard[] = u"4. \"gp_card_upgrade.bin\" をSDカードに入れて下さい。";
inline constexpr char16_t kInsertCard[] = u"5. DVR用SDカード挿入口にSDカードを入れて下さい。";
// The leading spaces indent this line under item 5 above it. kPressNextQuoted does the same under
// item 7.
inline constexpr char16_t kPressUpdate[] = u"      \"Update\" ボタンを押下して下さい。";
// State 2.
inline constexpr char16_t kDoNotPowerOff[] = u"ファームウェアをアップデートしている間は、本体の電源を切らないで下さい。";
// With 40 through the "%d%%" format this reads "Update Percent : 40%".
inline constexpr char16_t kPercentFormat[] = u"Update Percent : ";  // + "%d%%"
inline constexpr char16_t kDoNotReset[] = u"ファームウェアをアップデートしている間は、本体のRESETボタンを押下しないで下さい。";
inline constexpr char16_t kDoNotRemoveCard[] = u"ファームウェアをアップデートしている間は、SDカードを抜かないで下さい。";
// Shown on the progress page, as the section comment above marks.
inline constexpr char16_t kFileMissing[] = u"DVR用SDカードに “gp_cardvr_upgrade.bin” が入っていません。";
// State 3.
inline constexpr char16_t kPleaseWait[] = u"6. しばらくお待ち下さい。";
// State 4.
inline constexpr char16_t kRemoveCard[] = u"7. DVR用SDカード挿入口からSDカードを抜いて下さい。";
inline constexpr char16_t kPressNextQuoted[] = u"      \"Next\" ボタンを押下して下さい。";
// State 5.
inline constexpr char16_t kUpdateFinished[] = u"ファームウェアのアップデート終了です。";
// The failure counterpart of kUpdateFinished. Both belong to state 5, and kPressExit follows
// either one.
inline constexpr char16_t kUpdateFailed[] = u"ファームウェアのアップデートに失敗しました。";
inline constexpr char16_t kPressExit[] = u"画面右上の終了ボタンを押下して下さい。";
// Power page.
inline constexpr char16_t kConnectPowerNow[] = u"本体に外部電源を接続して下さい。";
// Notice dialog.
inline constexpr char16_t kNoticeIfCard[] = u"DVR用SDカード挿入口にSDカードが入っている場合、";
// The RemoveCard notice shows this text and then kNoticeRemove. The IfCardInSlot notice shows
// kNoticeIfCard in its place.
inline constexpr char16_t kNoticeFromSlot[] = u"DVR用SDカード挿入口から";
inline constexpr char16_t kNoticeRemove[] = u"SDカードを抜いて下さい。";
// The caption of CNotify's single button.
inline constexpr char16_t kOk[] = u"OK";

}  // namespace dashlift::text
