// Japanese. The age needs "歳" after it, so it follows a label ("年齢:").
#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

const LanguageRow kJapanese{
    .Language = "JA",
    .LanguageSelection = kLanguageSelection,
    .lblSettingsLanguage = "言語",
    .lblReminderHeadline = "リマインダー",
    .Reminder1 = "1日前",
    .Reminder2 = "日前",
    .Reminder3 = "日前",
    .Reminder4 = "日前",
    .Reminder5 = "保存",
    .SelectionReminder2 = "無,2,3,4,5,6,7",
    .SelectionReminder3 = "無,7,10,14,21",
    .SelectionReminder4 = "無,14,21,30",
    .Message0 = "今日が誕生日です。",
    .Message1 = "今日が誕生日です。年齢:",
    .Message2 = "明日が誕生日です。",
    .Message3 = "明日が誕生日です。年齢:",
    .Message4 = "誕生日まであと%days%日です。",
    .Message5 = "誕生日まであと%days%日です。年齢:",
    .Message8 = "新しい誕生日リストが届きました。",
};

} // namespace lup::storage::detail
