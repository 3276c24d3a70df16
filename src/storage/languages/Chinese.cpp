// Simplified Chinese. The age needs "岁" after it, so it follows a label ("年龄:").
#include "storage/DefaultTexts.h"

namespace lup::storage::detail {

const LanguageRow kChinese{
    .Language = "ZH",
    .LanguageSelection = kLanguageSelection,
    .lblSettingsLanguage = "语言",
    .lblReminderHeadline = "提醒",
    .Reminder1 = "提前一天",
    .Reminder2 = "天前",
    .Reminder3 = "天前",
    .Reminder4 = "天前",
    .Reminder5 = "保存",
    .SelectionReminder2 = "关,2,3,4,5,6,7",
    .SelectionReminder3 = "关,7,10,14,21",
    .SelectionReminder4 = "关,14,21,30",
    .Message0 = "今天过生日。",
    .Message1 = "今天过生日。年龄:",
    .Message2 = "明天过生日。",
    .Message3 = "明天过生日。年龄:",
    .Message4 = "%days%天后过生日。",
    .Message5 = "%days%天后过生日。年龄:",
    .Message8 = "收到了新的生日列表。",
};

} // namespace lup::storage::detail
