// Names the tool shares with the rest of the device: the registered power
// messages and the named request events of the device's power service.
#pragma once

namespace dashlift {

inline constexpr char kPowerStatusMessageName[] = "_KESTRIN_Technology,Inc._All_APP_PowerStatusChange_";
inline constexpr char kSuspendRequestEvent[] = "_KESTRIN_Technology,Inc._All_APP_PowerSuspend_Request_";
inline constexpr char kResumeRequestEvent[] = "_KESTRIN_Technology,Inc._All_APP_PowerResume_Request_";
inline constexpr char kPowerOffRequestEvent[] = "_KESTRIN_Technology,Inc._All_APP_PowerOFF_Request_";
inline constexpr char kSuspendAckMessage[] = "_KESTRIN_Technology,Inc._DvrHelper_PowerSuspend_Acknowledge_";
inline constexpr char kResumeAckMessage[] = "_KESTRIN_Technology,Inc._DvrHelper_PowerResume_Acknowledge_";
inline constexpr char kPowerOffAckMessage[] = "_KESTRIN_Technology,Inc._DvrHelper_PowerOFF_Acknowledge_";
inline constexpr char kPowerNotifyQueueName[] = "_KESTRIN_Technology_Inc_DVRPlayer_PowerNotify";

}  // namespace dashlift
