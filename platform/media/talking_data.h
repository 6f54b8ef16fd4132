#pragma once
// TalkingData: play and payment analytics. The application id is a setting
// (GameConfig::AnalyticsAppId), the channel id GameSetting::subChannel. The
// desktop has no analytics SDK: every call is recorded (SdkCalls) and
// answers nothing. Static, main thread only; cleared with the engine.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessera {

class TalkingData {
 public:
  // The signed-in player's analytics account.
  struct Account {
    std::string id;
    std::string gameServer;
    std::string accountName;
    int level = 0;
    int gender = 0;
  };
  using Parameters = std::vector<std::pair<std::string, std::string>>;

  static void Setup();
  static void Dispose();
  static void OnEvent(std::string_view actionId, const Parameters& parameters);
  static void OnEvent(std::string_view actionId, std::string_view paramKey, std::string_view paramValue);
  // The event with the single parameter "step".
  static void OnEventStep(std::string_view actionId, std::string_view value);
  static void OnChargeRequest(std::string_view orderId, std::string_view iapId, double currencyAmount,
                              std::string_view currencyType, double virtualCurrencyAmount, std::string_view paymentTyp);
  static void OnChargeSuccess(std::string_view orderId);

  static void SetupAccount(std::string_view id);
  static void DisposeAccount();
  // Set on the stored account; nothing without one.
  static void SetGameServer(std::string_view value);
  static void SetAccountName(std::string_view value);
  static void SetLevel(int value);
  static void SetGender(int value);
  static void SetNickname(std::string_view value);  // the account name

  static const std::optional<Account>& account();
};

}  // namespace tessera
