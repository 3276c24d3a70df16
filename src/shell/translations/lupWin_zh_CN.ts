<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>BuiltIn</name>
    <message>
        <source>The table Data holds no settings row</source>
        <translation>表 Data 中没有设置行</translation>
    </message>
    <message>
        <source>In the table Data the settings %1 are missing, empty or not a number</source>
        <translation>表 Data 中的设置 %1 缺失、为空或不是数字</translation>
    </message>
    <message>
        <source>%1: the reminder for tomorrow and the lead times stay off. Today&apos;s birthdays are still announced.</source>
        <translation>%1：明天的提醒和提前提醒保持关闭。今天的生日仍会通知。</translation>
    </message>
    <message>
        <source>The database &apos;%1&apos; can only be read: settings and received lists cannot be stored. Reminders still come.</source>
        <translation>数据库 &apos;%1&apos; 只能读取：无法保存设置和收到的列表。提醒仍会照常。</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database &apos;%1&apos; can only be read.</source>
        <translation>无法保存设置：数据库 &apos;%1&apos; 只能读取。</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database is not open.</source>
        <translation>无法保存设置：数据库未打开。</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>磁盘已满</translation>
    </message>
    <message>
        <source>the database is locked by another program</source>
        <translation>数据库被另一个程序锁定</translation>
    </message>
    <message>
        <source>the database can only be read</source>
        <translation>数据库只能读取</translation>
    </message>
    <message>
        <source>table Birthdays has no column %1</source>
        <translation>表 Birthdays 没有列 %1</translation>
    </message>
    <message>
        <source>database error (%1)</source>
        <translation>数据库错误（%1）</translation>
    </message>
    <message>
        <source>The received list could not be stored: %1</source>
        <translation>无法保存收到的列表：%1</translation>
    </message>
    <message>
        <source>The database is opened again by itself as soon as it can be; until then there are no reminders.</source>
        <translation>数据库将在可以时自动重新打开；在此之前没有提醒。</translation>
    </message>
    <message>
        <source>Natal-Alert</source>
        <translation>生日提醒</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Pairing code</source>
        <translation>配对码</translation>
    </message>
    <message>
        <source>Further reminder %1, %2</source>
        <translation>附加提醒 %1，%2</translation>
    </message>
    <message>
        <source>, </source>
        <extracomment>the choices are listed with this between them</extracomment>
        <translation>、</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a choice of the list &quot;%2&quot;. The choices: %3. Nothing was stored.</source>
        <translation>“%1”不是列表“%2”中的选项。可选项：%3。未保存任何内容。</translation>
    </message>
    <message>
        <source>Several pairing attempts with a wrong code have failed. A new pairing code was drawn; it works once the settings window has been opened, and it is shown there.</source>
        <translation>多次使用错误代码配对失败。已生成新的配对码；打开设置窗口后生效，并显示在其中。</translation>
    </message>
    <message>
        <source>The file of paired companions cannot be read (%1). Paired companions cannot send until it is mended or moved away.</source>
        <translation>无法读取已配对伴侣的文件（%1）。在修复或移走该文件之前，已配对的伴侣无法发送。</translation>
    </message>
    <message>
        <source>New companion paired: %1 (%2)</source>
        <translation>已配对新伴侣：%1（%2）</translation>
    </message>
    <message>
        <source>had a birthday on %weekday%</source>
        <translation>%weekday%过了生日。</translation>
    </message>
    <message>
        <source>had a birthday on %weekday% and turned %age%</source>
        <translation>%weekday%过了生日。年龄: %age%</translation>
    </message>
    <message>
        <source>Monday</source>
        <extracomment>the day in &quot;had a birthday on %weekday%&quot;, in the form that sentence needs</extracomment>
        <translation>星期一</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>星期二</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>星期三</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>星期四</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>星期五</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>星期六</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>星期日</translation>
    </message>
    <message>
        <source>Upcoming birthdays</source>
        <translation>即将到来的生日</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>姓名</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>When</source>
        <translation>何时</translation>
    </message>
    <message>
        <source>Age</source>
        <translation>年龄</translation>
    </message>
    <message>
        <source>today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>明天</translation>
    </message>
    <message>
        <source>in %1 days</source>
        <translation>%1天后</translation>
    </message>
    <message>
        <source>no birthday given</source>
        <translation>未填写生日</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>&apos;%1&apos; 不是有效的日期</translation>
    </message>
    <message>
        <source>The birthday list is empty.</source>
        <translation>生日列表为空。</translation>
    </message>
    <message>
        <source>The birthday list is not available: the database is not open.</source>
        <translation>生日列表不可用：数据库未打开。</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network, paired with the code %1:
• lup-send FILE sends a list or (with --vcard) contacts;
• lup-send sync keeps it in step with an address book (CardDAV).
The code is also shown in the settings window.</source>
        <translation>生日由同一网络中的伴侣程序发送，配对码为 %1：
• lup-send 文件 发送一个列表或（使用 --vcard）联系人；
• lup-send sync 与通讯录（CardDAV）保持同步。
配对码也显示在设置窗口中。</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network (lup-send FILE or lup-send sync); its link is switched off, see the error log.</source>
        <translation>生日由同一网络中的伴侣程序发送（lup-send 文件 或 lup-send sync）；该连接已关闭，请查看错误日志。</translation>
    </message>
</context>
</TS>
