<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl" sourcelanguage="en">
<context>
    <name>BuiltIn</name>
    <message>
        <source>The table Data holds no settings row</source>
        <translation>De tabel Data bevat geen instellingenregel</translation>
    </message>
    <message>
        <source>In the table Data the settings %1 are missing, empty or not a number</source>
        <translation>In de tabel Data ontbreken de instellingen %1, of ze zijn leeg of geen getal</translation>
    </message>
    <message>
        <source>%1: the reminder for tomorrow and the lead times stay off. Today&apos;s birthdays are still announced.</source>
        <translation>%1: de herinnering voor morgen en de aanlooptijden blijven uit. Verjaardagen van vandaag worden nog steeds gemeld.</translation>
    </message>
    <message>
        <source>The database &apos;%1&apos; can only be read: settings and received lists cannot be stored. Reminders still come.</source>
        <translation>De database &apos;%1&apos; kan alleen worden gelezen: instellingen en ontvangen lijsten kunnen niet worden opgeslagen. Herinneringen komen nog steeds.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database &apos;%1&apos; can only be read.</source>
        <translation>De instellingen kunnen niet worden opgeslagen: de database &apos;%1&apos; kan alleen worden gelezen.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database is not open.</source>
        <translation>De instellingen kunnen niet worden opgeslagen: de database is niet geopend.</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>schijf vol</translation>
    </message>
    <message>
        <source>the database is locked by another program</source>
        <translation>de database is door een ander programma vergrendeld</translation>
    </message>
    <message>
        <source>the database can only be read</source>
        <translation>de database kan alleen worden gelezen</translation>
    </message>
    <message>
        <source>table Birthdays has no column %1</source>
        <translation>de tabel Birthdays heeft geen kolom %1</translation>
    </message>
    <message>
        <source>database error (%1)</source>
        <translation>databasefout (%1)</translation>
    </message>
    <message>
        <source>The received list could not be stored: %1</source>
        <translation>De ontvangen lijst kon niet worden opgeslagen: %1</translation>
    </message>
    <message>
        <source>The database is opened again by itself as soon as it can be; until then there are no reminders.</source>
        <translation>De database wordt vanzelf opnieuw geopend zodra het kan; tot dan zijn er geen herinneringen.</translation>
    </message>
    <message>
        <source>Natal-Alert</source>
        <translation>Verjaardagswekker</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Instellingen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Afsluiten</translation>
    </message>
    <message>
        <source>Pairing code</source>
        <translation>Koppelcode</translation>
    </message>
    <message>
        <source>Further reminder %1, %2</source>
        <translation>Extra herinnering %1, %2</translation>
    </message>
    <message>
        <source>, </source>
        <extracomment>the choices are listed with this between them</extracomment>
        <translation>, </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a choice of the list &quot;%2&quot;. The choices: %3. Nothing was stored.</source>
        <translation>‘%1’ is geen keuze in de lijst ‘%2’. Keuzes: %3. Er is niets opgeslagen.</translation>
    </message>
    <message>
        <source>Several pairing attempts with a wrong code have failed. A new pairing code was drawn; it works once the settings window has been opened, and it is shown there.</source>
        <translation>Meerdere koppelpogingen met een verkeerde code zijn mislukt. Er is een nieuwe koppelcode getrokken; die geldt zodra het instellingenvenster is geopend, en staat daar.</translation>
    </message>
    <message>
        <source>The file of paired companions cannot be read (%1). Paired companions cannot send until it is mended or moved away.</source>
        <translation>Het bestand met gekoppelde metgezellen kan niet worden gelezen (%1). Gekoppelde metgezellen kunnen pas weer verzenden als het is hersteld of weggezet.</translation>
    </message>
    <message>
        <source>New companion paired: %1 (%2)</source>
        <translation>Nieuwe metgezel gekoppeld: %1 (%2)</translation>
    </message>
    <message>
        <source>had a birthday on %weekday%</source>
        <translation>was %weekday% jarig</translation>
    </message>
    <message>
        <source>had a birthday on %weekday% and turned %age%</source>
        <translation>was %weekday% jarig en werd %age%</translation>
    </message>
    <message>
        <source>Monday</source>
        <extracomment>the day in &quot;had a birthday on %weekday%&quot;, in the form that sentence needs</extracomment>
        <translation>maandag</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>dinsdag</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>woensdag</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>donderdag</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>vrijdag</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>zaterdag</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>zondag</translation>
    </message>
    <message>
        <source>Upcoming birthdays</source>
        <translation>Komende verjaardagen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Naam</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Wanneer</translation>
    </message>
    <message>
        <source>Age</source>
        <translation>Leeftijd</translation>
    </message>
    <message>
        <source>today</source>
        <translation>vandaag</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>morgen</translation>
    </message>
    <message>
        <source>in %1 days</source>
        <translation>over %1 dagen</translation>
    </message>
    <message>
        <source>no birthday given</source>
        <translation>geen verjaardag opgegeven</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>&apos;%1&apos; is geen geldige datum</translation>
    </message>
    <message>
        <source>The birthday list is empty.</source>
        <translation>De verjaardagslijst is leeg.</translation>
    </message>
    <message>
        <source>The birthday list is not available: the database is not open.</source>
        <translation>De verjaardagslijst is niet beschikbaar: de database is niet geopend.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network, paired with the code %1:
• lup-send FILE sends a list or (with --vcard) contacts;
• lup-send sync keeps it in step with an address book (CardDAV).
The code is also shown in the settings window.</source>
        <translation>Verjaardagen worden verzonden door een metgezel op hetzelfde netwerk, gekoppeld met de code %1:
• lup-send BESTAND verzendt een lijst of (met --vcard) contacten;
• lup-send sync houdt die gelijk met een adresboek (CardDAV).
De code staat ook in het instellingenvenster.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network (lup-send FILE or lup-send sync); its link is switched off, see the error log.</source>
        <translation>Verjaardagen worden verzonden door een metgezel op hetzelfde netwerk (lup-send BESTAND of lup-send sync); de verbinding daarvoor staat uit, zie het foutenlogboek.</translation>
    </message>
</context>
</TS>
