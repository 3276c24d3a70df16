<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>BuiltIn</name>
    <message>
        <source>The table Data holds no settings row</source>
        <translation>Die Tabelle Data enthält keine Einstellungszeile</translation>
    </message>
    <message>
        <source>In the table Data the settings %1 are missing, empty or not a number</source>
        <translation>In der Tabelle Data fehlen die Einstellungen %1 oder sie sind leer oder keine Zahl</translation>
    </message>
    <message>
        <source>%1: the reminder for tomorrow and the lead times stay off. Today&apos;s birthdays are still announced.</source>
        <translation>%1: die Erinnerung für morgen und die Vorlaufzeiten bleiben aus. Geburtstage von heute werden weiter gemeldet.</translation>
    </message>
    <message>
        <source>The database &apos;%1&apos; can only be read: settings and received lists cannot be stored. Reminders still come.</source>
        <translation>Die Datenbank &apos;%1&apos; kann nur gelesen werden: Einstellungen und empfangene Listen können nicht gespeichert werden. Erinnert wird weiterhin.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database &apos;%1&apos; can only be read.</source>
        <translation>Die Einstellungen können nicht gespeichert werden: die Datenbank &apos;%1&apos; kann nur gelesen werden.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database is not open.</source>
        <translation>Die Einstellungen können nicht gespeichert werden: die Datenbank ist nicht geöffnet.</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>Datenträger voll</translation>
    </message>
    <message>
        <source>the database is locked by another program</source>
        <translation>die Datenbank ist von einem anderen Programm gesperrt</translation>
    </message>
    <message>
        <source>the database can only be read</source>
        <translation>die Datenbank kann nur gelesen werden</translation>
    </message>
    <message>
        <source>table Birthdays has no column %1</source>
        <translation>in der Tabelle Birthdays fehlt die Spalte %1</translation>
    </message>
    <message>
        <source>database error (%1)</source>
        <translation>Datenbankfehler (%1)</translation>
    </message>
    <message>
        <source>The received list could not be stored: %1</source>
        <translation>Die empfangene Liste konnte nicht gespeichert werden: %1</translation>
    </message>
    <message>
        <source>The database is opened again by itself as soon as it can be; until then there are no reminders.</source>
        <translation>Die Datenbank wird von selbst erneut geöffnet, sobald es geht; bis dahin wird nicht erinnert.</translation>
    </message>
    <message>
        <source>Natal-Alert</source>
        <translation>Wiegenfestwecker</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Pairing code</source>
        <translation>Kopplungscode</translation>
    </message>
    <message>
        <source>Further reminder %1, %2</source>
        <translation>Weitere Erinnerung %1, %2</translation>
    </message>
    <message>
        <source>, </source>
        <extracomment>the choices are listed with this between them</extracomment>
        <translation>, </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a choice of the list &quot;%2&quot;. The choices: %3. Nothing was stored.</source>
        <translation>„%1“ ist in der Liste „%2“ nicht wählbar. Wählbar: %3. Nichts wurde gespeichert.</translation>
    </message>
    <message>
        <source>Several pairing attempts with a wrong code have failed. A new pairing code was drawn; it works once the settings window has been opened, and it is shown there.</source>
        <translation>Mehrere Kopplungsversuche mit falschem Code sind gescheitert. Ein neuer Kopplungscode wurde gezogen; er gilt, sobald das Einstellungsfenster geöffnet wurde, und steht dort.</translation>
    </message>
    <message>
        <source>The file of paired companions cannot be read (%1). Paired companions cannot send until it is mended or moved away.</source>
        <translation>Die Datei der gekoppelten Begleiter kann nicht gelesen werden (%1). Gekoppelte Begleiter können erst wieder senden, wenn sie repariert oder beiseitegelegt ist.</translation>
    </message>
    <message>
        <source>New companion paired: %1 (%2)</source>
        <translation>Neuer Begleiter gekoppelt: %1 (%2)</translation>
    </message>
    <message>
        <source>had a birthday on %weekday%</source>
        <translation>hatte am %weekday% Geburtstag</translation>
    </message>
    <message>
        <source>had a birthday on %weekday% and turned %age%</source>
        <translation>hatte am %weekday% Geburtstag und wurde %age%</translation>
    </message>
    <message>
        <source>Monday</source>
        <extracomment>the day in &quot;had a birthday on %weekday%&quot;, in the form that sentence needs</extracomment>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>Upcoming birthdays</source>
        <translation>Nächste Geburtstage</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Wann</translation>
    </message>
    <message>
        <source>Age</source>
        <translation>Alter</translation>
    </message>
    <message>
        <source>today</source>
        <translation>heute</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>morgen</translation>
    </message>
    <message>
        <source>in %1 days</source>
        <translation>in %1 Tagen</translation>
    </message>
    <message>
        <source>no birthday given</source>
        <translation>kein Geburtstag eingetragen</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>&apos;%1&apos; ist kein gültiges Datum</translation>
    </message>
    <message>
        <source>The birthday list is empty.</source>
        <translation>Die Geburtstagsliste ist leer.</translation>
    </message>
    <message>
        <source>The birthday list is not available: the database is not open.</source>
        <translation>Die Geburtstagsliste ist nicht verfügbar: die Datenbank ist nicht geöffnet.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network, paired with the code %1:
• lup-send FILE sends a list or (with --vcard) contacts;
• lup-send sync keeps it in step with an address book (CardDAV).
The code is also shown in the settings window.</source>
        <translation>Geburtstage schickt ein Begleiter im selben Netz, gekoppelt mit dem Code %1:
• lup-send DATEI sendet eine Liste oder (mit --vcard) Kontakte;
• lup-send sync gleicht sie mit einem Adressbuch (CardDAV) ab.
Der Code steht auch im Einstellungsfenster.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network (lup-send FILE or lup-send sync); its link is switched off, see the error log.</source>
        <translation>Geburtstage schickt ein Begleiter im selben Netz (lup-send DATEI oder lup-send sync); die Verbindung dafür ist ausgeschaltet, siehe das Fehlerprotokoll.</translation>
    </message>
</context>
</TS>
