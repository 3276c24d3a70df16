<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name>BuiltIn</name>
    <message>
        <source>The table Data holds no settings row</source>
        <translation>テーブル Data に設定の行がありません</translation>
    </message>
    <message>
        <source>In the table Data the settings %1 are missing, empty or not a number</source>
        <translation>テーブル Data の設定 %1 が無いか、空か、数値ではありません</translation>
    </message>
    <message>
        <source>%1: the reminder for tomorrow and the lead times stay off. Today&apos;s birthdays are still announced.</source>
        <translation>%1: 明日のリマインダーと事前通知はオフのままです。今日の誕生日は引き続き通知されます。</translation>
    </message>
    <message>
        <source>The database &apos;%1&apos; can only be read: settings and received lists cannot be stored. Reminders still come.</source>
        <translation>データベース &apos;%1&apos; は読み取り専用です。設定と受信したリストは保存できません。リマインダーは引き続き届きます。</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database &apos;%1&apos; can only be read.</source>
        <translation>設定を保存できません。データベース &apos;%1&apos; は読み取り専用です。</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database is not open.</source>
        <translation>設定を保存できません。データベースが開かれていません。</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>ディスクがいっぱいです</translation>
    </message>
    <message>
        <source>the database is locked by another program</source>
        <translation>データベースが別のプログラムにロックされています</translation>
    </message>
    <message>
        <source>the database can only be read</source>
        <translation>データベースは読み取り専用です</translation>
    </message>
    <message>
        <source>table Birthdays has no column %1</source>
        <translation>テーブル Birthdays に列 %1 がありません</translation>
    </message>
    <message>
        <source>database error (%1)</source>
        <translation>データベースのエラー (%1)</translation>
    </message>
    <message>
        <source>The received list could not be stored: %1</source>
        <translation>受信したリストを保存できませんでした: %1</translation>
    </message>
    <message>
        <source>The database is opened again by itself as soon as it can be; until then there are no reminders.</source>
        <translation>データベースは可能になり次第、自動的に開き直されます。それまでリマインダーはありません。</translation>
    </message>
    <message>
        <source>Natal-Alert</source>
        <translation>誕生日アラート</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Pairing code</source>
        <translation>ペアリング</translation>
    </message>
    <message>
        <source>Further reminder %1, %2</source>
        <translation>追加のリマインダー %1、%2</translation>
    </message>
    <message>
        <source>, </source>
        <extracomment>the choices are listed with this between them</extracomment>
        <translation>、</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a choice of the list &quot;%2&quot;. The choices: %3. Nothing was stored.</source>
        <translation>「%1」はリスト「%2」の選択肢ではありません。選択肢: %3。何も保存されていません。</translation>
    </message>
    <message>
        <source>Several pairing attempts with a wrong code have failed. A new pairing code was drawn; it works once the settings window has been opened, and it is shown there.</source>
        <translation>誤ったコードでのペアリングが何度も失敗しました。新しいペアリングコードが作成されました。設定ウィンドウを開くと有効になり、そこに表示されます。</translation>
    </message>
    <message>
        <source>The file of paired companions cannot be read (%1). Paired companions cannot send until it is mended or moved away.</source>
        <translation>ペアリング済みのコンパニオンのファイルを読み込めません（%1）。修復するか移動するまで、ペアリング済みのコンパニオンは送信できません。</translation>
    </message>
    <message>
        <source>New companion paired: %1 (%2)</source>
        <translation>新しいコンパニオンをペアリングしました: %1 (%2)</translation>
    </message>
    <message>
        <source>had a birthday on %weekday%</source>
        <translation>%weekday%が誕生日でした。</translation>
    </message>
    <message>
        <source>had a birthday on %weekday% and turned %age%</source>
        <translation>%weekday%が誕生日でした。年齢: %age%</translation>
    </message>
    <message>
        <source>Monday</source>
        <extracomment>the day in &quot;had a birthday on %weekday%&quot;, in the form that sentence needs</extracomment>
        <translation>月曜日</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>火曜日</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>水曜日</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>木曜日</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>金曜日</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>土曜日</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>日曜日</translation>
    </message>
    <message>
        <source>Upcoming birthdays</source>
        <translation>今後の誕生日</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日付</translation>
    </message>
    <message>
        <source>When</source>
        <translation>いつ</translation>
    </message>
    <message>
        <source>Age</source>
        <translation>年齢</translation>
    </message>
    <message>
        <source>today</source>
        <translation>今日</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>明日</translation>
    </message>
    <message>
        <source>in %1 days</source>
        <translation>%1日後</translation>
    </message>
    <message>
        <source>no birthday given</source>
        <translation>誕生日の記載なし</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>&apos;%1&apos; は有効な日付ではありません</translation>
    </message>
    <message>
        <source>The birthday list is empty.</source>
        <translation>誕生日リストは空です。</translation>
    </message>
    <message>
        <source>The birthday list is not available: the database is not open.</source>
        <translation>誕生日リストを利用できません。データベースが開かれていません。</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network, paired with the code %1:
• lup-send FILE sends a list or (with --vcard) contacts;
• lup-send sync keeps it in step with an address book (CardDAV).
The code is also shown in the settings window.</source>
        <translation>誕生日は同じネットワーク上のコンパニオンが送ります。ペアリングコードは %1 です:
• lup-send ファイル でリストまたは（--vcard で）連絡先を送ります。
• lup-send sync でアドレス帳（CardDAV）と同期します。
コードは設定ウィンドウにも表示されます。</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network (lup-send FILE or lup-send sync); its link is switched off, see the error log.</source>
        <translation>誕生日は同じネットワーク上のコンパニオンが送ります（lup-send ファイル または lup-send sync）。その接続はオフになっています。エラーログを参照してください。</translation>
    </message>
</context>
</TS>
