<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl" sourcelanguage="en">
<context>
    <name>BuiltIn</name>
    <message>
        <source>The table Data holds no settings row</source>
        <translation>Tabela Data nie zawiera wiersza ustawień</translation>
    </message>
    <message>
        <source>In the table Data the settings %1 are missing, empty or not a number</source>
        <translation>W tabeli Data brakuje ustawień %1 albo są puste lub nie są liczbą</translation>
    </message>
    <message>
        <source>%1: the reminder for tomorrow and the lead times stay off. Today&apos;s birthdays are still announced.</source>
        <translation>%1: przypomnienie na jutro i wcześniejsze przypomnienia pozostają wyłączone. Dzisiejsze urodziny są nadal ogłaszane.</translation>
    </message>
    <message>
        <source>The database &apos;%1&apos; can only be read: settings and received lists cannot be stored. Reminders still come.</source>
        <translation>Baza danych &apos;%1&apos; jest tylko do odczytu: nie można zapisać ustawień ani odebranych list. Przypomnienia nadal działają.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database &apos;%1&apos; can only be read.</source>
        <translation>Nie można zapisać ustawień: baza danych &apos;%1&apos; jest tylko do odczytu.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database is not open.</source>
        <translation>Nie można zapisać ustawień: baza danych nie jest otwarta.</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>dysk pełny</translation>
    </message>
    <message>
        <source>the database is locked by another program</source>
        <translation>baza danych jest zablokowana przez inny program</translation>
    </message>
    <message>
        <source>the database can only be read</source>
        <translation>baza danych jest tylko do odczytu</translation>
    </message>
    <message>
        <source>table Birthdays has no column %1</source>
        <translation>tabela Birthdays nie ma kolumny %1</translation>
    </message>
    <message>
        <source>database error (%1)</source>
        <translation>błąd bazy danych (%1)</translation>
    </message>
    <message>
        <source>The received list could not be stored: %1</source>
        <translation>Nie udało się zapisać odebranej listy: %1</translation>
    </message>
    <message>
        <source>The database is opened again by itself as soon as it can be; until then there are no reminders.</source>
        <translation>Baza danych zostanie ponownie otwarta sama, gdy tylko będzie to możliwe; do tego czasu nie ma przypomnień.</translation>
    </message>
    <message>
        <source>Natal-Alert</source>
        <translation>Przypomnienie urodzin</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ustawienia</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Zakończ</translation>
    </message>
    <message>
        <source>Pairing code</source>
        <translation>Kod parowania</translation>
    </message>
    <message>
        <source>Further reminder %1, %2</source>
        <translation>Dodatkowe przypomnienie %1, %2</translation>
    </message>
    <message>
        <source>, </source>
        <extracomment>the choices are listed with this between them</extracomment>
        <translation>, </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a choice of the list &quot;%2&quot;. The choices: %3. Nothing was stored.</source>
        <translation>„%1” nie jest opcją listy „%2”. Opcje: %3. Nic nie zapisano.</translation>
    </message>
    <message>
        <source>Several pairing attempts with a wrong code have failed. A new pairing code was drawn; it works once the settings window has been opened, and it is shown there.</source>
        <translation>Kilka prób parowania z błędnym kodem się nie powiodło. Wylosowano nowy kod parowania; obowiązuje po otwarciu okna ustawień i jest tam widoczny.</translation>
    </message>
    <message>
        <source>The file of paired companions cannot be read (%1). Paired companions cannot send until it is mended or moved away.</source>
        <translation>Nie można odczytać pliku sparowanych towarzyszy (%1). Sparowani towarzysze nie mogą wysyłać, dopóki plik nie zostanie naprawiony lub przeniesiony.</translation>
    </message>
    <message>
        <source>New companion paired: %1 (%2)</source>
        <translation>Sparowano nowego towarzysza: %1 (%2)</translation>
    </message>
    <message>
        <source>had a birthday on %weekday%</source>
        <translation>urodziny były %weekday%</translation>
    </message>
    <message>
        <source>had a birthday on %weekday% and turned %age%</source>
        <translation>urodziny były %weekday%. Wiek: %age%</translation>
    </message>
    <message>
        <source>Monday</source>
        <extracomment>the day in &quot;had a birthday on %weekday%&quot;, in the form that sentence needs</extracomment>
        <translation>w poniedziałek</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>we wtorek</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>w środę</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>w czwartek</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>w piątek</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>w sobotę</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>w niedzielę</translation>
    </message>
    <message>
        <source>Upcoming birthdays</source>
        <translation>Nadchodzące urodziny</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Imię</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Kiedy</translation>
    </message>
    <message>
        <source>Age</source>
        <translation>Wiek</translation>
    </message>
    <message>
        <source>today</source>
        <translation>dziś</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>jutro</translation>
    </message>
    <message>
        <source>in %1 days</source>
        <translation>za %1 dni</translation>
    </message>
    <message>
        <source>no birthday given</source>
        <translation>nie podano urodzin</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>&apos;%1&apos; nie jest prawidłową datą</translation>
    </message>
    <message>
        <source>The birthday list is empty.</source>
        <translation>Lista urodzin jest pusta.</translation>
    </message>
    <message>
        <source>The birthday list is not available: the database is not open.</source>
        <translation>Lista urodzin jest niedostępna: baza danych nie jest otwarta.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network, paired with the code %1:
• lup-send FILE sends a list or (with --vcard) contacts;
• lup-send sync keeps it in step with an address book (CardDAV).
The code is also shown in the settings window.</source>
        <translation>Urodziny wysyła towarzysz w tej samej sieci, sparowany kodem %1:
• lup-send PLIK wysyła listę lub (z --vcard) kontakty;
• lup-send sync uzgadnia ją z książką adresową (CardDAV).
Kod jest widoczny także w oknie ustawień.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network (lup-send FILE or lup-send sync); its link is switched off, see the error log.</source>
        <translation>Urodziny wysyła towarzysz w tej samej sieci (lup-send PLIK lub lup-send sync); połączenie jest wyłączone, zobacz dziennik błędów.</translation>
    </message>
</context>
</TS>
