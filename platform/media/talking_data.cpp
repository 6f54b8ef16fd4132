/*
 * Formats analytics calls as text lines and hands them to SdkCalls. The one piece of state is an
 * optional account per engine: SetupAccount creates it, the account setters change it through
 * OnAccount, and DisposeAccount empties it. Setters called outside that span leave no trace, so
 * SetupAccount has to come first. Events and charges do not depend on the account.
 */
#include "platform/media/talking_data.h"

#include <algorithm>

#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "platform/media/sdk_calls.h"
#include "update/game_config.h"
#include "update/game_setting.h"

namespace tessera {
namespace {

struct StoredSlot {
  std::optional<TalkingData::Account> account;
};

std::optional<TalkingData::Account>& Stored() { return engine::PerEngine<StoredSlot>().account; }

// Prints six decimals, then drops the trailing zeros and a bare point: 0.99 goes from "0.990000"
// to "0.99", and 100 from "100.000000" through "100." to "100". The point stops the stripping, so
// zeros of the whole part survive.
std::string Text(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// Applies the change and records it, or does neither when there is no account, so the record holds
// no setter call that had nothing to act on.
template <class F>
void OnAccount(std::string_view what, F change) {
  auto& account = Stored();
  if (!account) return;
  change(*account);
  SdkCalls::Record("TalkingData.Account." + std::string(what));
}

}  // namespace

void TalkingData::Setup() {
  SdkCalls::Record(std::string("TalkingData.Init(appId=") + (GameConfig::AnalyticsAppId().empty() ? "unset" : "set") +
                   ", channel=" + GameSetting::subChannel + ")");
}

void TalkingData::Dispose() { SdkCalls::Record("TalkingData.OnKill()"); }

void TalkingData::OnEvent(std::string_view actionId, const Parameters& parameters) {
  // Sorts a copy by key, then value, so the recorded line does not depend on the caller's order:
  // b=2, a=1 is written as {a=1, b=2}.
  Parameters sorted = parameters;
  std::sort(sorted.begin(), sorted.end());
  std::string text = "TalkingData.OnEvent(" + std::string(actionId) + ", {";
  for (size_t i = 0; i < sorted.size(); ++i) text += (i ? ", " : "") + sorted[i].first + "=" + sorted[i].second;
  SdkCalls::Record(text + "})");
}

void TalkingData::OnEvent(std::string_view actionId, std::string_view paramKey, std::string_view paramValue) {
  OnEvent(actionId, Parameters{{std::string(paramKey), std::string(paramValue)}});
}

void TalkingData::OnEventStep(std::string_view actionId, std::string_view value) { OnEvent(actionId, "step", value); }

void TalkingData::OnChargeRequest(std::string_view orderId, std::string_view iapId, double currencyAmount,
                                  std::string_view currencyType, double virtualCurrencyAmount,
                                  std::string_view paymentTyp) {
  SdkCalls::Record("TalkingData.OnChargeRequest(" + std::string(orderId) + ", " + std::string(iapId) + ", " +
                   Text(currencyAmount) + ", " + std::string(currencyType) + ", " + Text(virtualCurrencyAmount) +
                   ", " + std::string(paymentTyp) + ")");
}

void TalkingData::OnChargeSuccess(std::string_view orderId) {
  SdkCalls::Record("TalkingData.OnChargeSuccess(" + std::string(orderId) + ")");
}

void TalkingData::SetupAccount(std::string_view id) {
  // Replaces the whole account, so server, name, level and gender of an earlier one fall back to
  // their defaults.
  Stored() = Account{std::string(id)};
  SdkCalls::Record("TalkingData.SetAccount(" + std::string(id) + ")");
}

// Leaves no line in the record, unlike SetupAccount.
void TalkingData::DisposeAccount() { Stored().reset(); }

void TalkingData::SetGameServer(std::string_view value) {
  OnAccount("SetGameServer(" + std::string(value) + ")", [&](Account& a) { a.gameServer = value; });
}
void TalkingData::SetAccountName(std::string_view value) {
  OnAccount("SetAccountName(" + std::string(value) + ")", [&](Account& a) { a.accountName = value; });
}
void TalkingData::SetLevel(int value) {
  OnAccount("SetLevel(" + std::to_string(value) + ")", [&](Account& a) { a.level = value; });
}
void TalkingData::SetGender(int value) {
  OnAccount("SetGender(" + std::to_string(value) + ")", [&](Account& a) { a.gender = value; });
}
// Appears in the record as SetAccountName and overwrites the same field.
void TalkingData::SetNickname(std::string_view value) { SetAccountName(value); }

const std::optional<TalkingData::Account>& TalkingData::account() { return Stored(); }

}  // namespace tessera
