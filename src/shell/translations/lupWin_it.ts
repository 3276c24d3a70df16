<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it" sourcelanguage="en">
<context>
    <name>BuiltIn</name>
    <message>
        <source>The table Data holds no settings row</source>
        <translation>La tabella Data non contiene alcuna riga di impostazioni</translation>
    </message>
    <message>
        <source>In the table Data the settings %1 are missing, empty or not a number</source>
        <translation>Nella tabella Data le impostazioni %1 mancano, sono vuote o non sono un numero</translation>
    </message>
    <message>
        <source>%1: the reminder for tomorrow and the lead times stay off. Today&apos;s birthdays are still announced.</source>
        <translation>%1: il promemoria per domani e gli anticipi restano disattivati. I compleanni di oggi vengono ancora annunciati.</translation>
    </message>
    <message>
        <source>The database &apos;%1&apos; can only be read: settings and received lists cannot be stored. Reminders still come.</source>
        <translation>Il database &apos;%1&apos; può essere solo letto: le impostazioni e gli elenchi ricevuti non possono essere salvati. I promemoria continuano ad arrivare.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database &apos;%1&apos; can only be read.</source>
        <translation>Le impostazioni non possono essere salvate: il database &apos;%1&apos; può essere solo letto.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database is not open.</source>
        <translation>Le impostazioni non possono essere salvate: il database non è aperto.</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>disco pieno</translation>
    </message>
    <message>
        <source>the database is locked by another program</source>
        <translation>il database è bloccato da un altro programma</translation>
    </message>
    <message>
        <source>the database can only be read</source>
        <translation>il database può essere solo letto</translation>
    </message>
    <message>
        <source>table Birthdays has no column %1</source>
        <translation>la tabella Birthdays non ha la colonna %1</translation>
    </message>
    <message>
        <source>database error (%1)</source>
        <translation>errore del database (%1)</translation>
    </message>
    <message>
        <source>The received list could not be stored: %1</source>
        <translation>Non è stato possibile salvare l&apos;elenco ricevuto: %1</translation>
    </message>
    <message>
        <source>The database is opened again by itself as soon as it can be; until then there are no reminders.</source>
        <translation>Il database verrà riaperto da solo appena possibile; fino ad allora non ci sono promemoria.</translation>
    </message>
    <message>
        <source>Natal-Alert</source>
        <translation>Avviso compleanni</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Esci</translation>
    </message>
    <message>
        <source>Pairing code</source>
        <translation>Codice abbinam.</translation>
    </message>
    <message>
        <source>Further reminder %1, %2</source>
        <translation>Promemoria aggiuntivo %1, %2</translation>
    </message>
    <message>
        <source>, </source>
        <extracomment>the choices are listed with this between them</extracomment>
        <translation>, </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a choice of the list &quot;%2&quot;. The choices: %3. Nothing was stored.</source>
        <translation>«%1» non è una scelta dell&apos;elenco «%2». Scelte possibili: %3. Non è stato salvato nulla.</translation>
    </message>
    <message>
        <source>Several pairing attempts with a wrong code have failed. A new pairing code was drawn; it works once the settings window has been opened, and it is shown there.</source>
        <translation>Diversi tentativi di abbinamento con un codice errato non sono riusciti. È stato estratto un nuovo codice di abbinamento; vale non appena si apre la finestra delle impostazioni, dove è mostrato.</translation>
    </message>
    <message>
        <source>The file of paired companions cannot be read (%1). Paired companions cannot send until it is mended or moved away.</source>
        <translation>Il file dei compagni abbinati non può essere letto (%1). I compagni abbinati non possono inviare finché non viene riparato o spostato.</translation>
    </message>
    <message>
        <source>New companion paired: %1 (%2)</source>
        <translation>Nuovo compagno abbinato: %1 (%2)</translation>
    </message>
    <message>
        <source>had a birthday on %weekday%</source>
        <translation>ha compiuto gli anni %weekday%</translation>
    </message>
    <message>
        <source>had a birthday on %weekday% and turned %age%</source>
        <translation>ha compiuto gli anni %weekday%. Età: %age%</translation>
    </message>
    <message>
        <source>Monday</source>
        <extracomment>the day in &quot;had a birthday on %weekday%&quot;, in the form that sentence needs</extracomment>
        <translation>lunedì</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>martedì</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>mercoledì</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>giovedì</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>venerdì</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>sabato</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>domenica</translation>
    </message>
    <message>
        <source>Upcoming birthdays</source>
        <translation>Prossimi compleanni</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nome</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Quando</translation>
    </message>
    <message>
        <source>Age</source>
        <translation>Età</translation>
    </message>
    <message>
        <source>today</source>
        <translation>oggi</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>domani</translation>
    </message>
    <message>
        <source>in %1 days</source>
        <translation>tra %1 giorni</translation>
    </message>
    <message>
        <source>no birthday given</source>
        <translation>nessun compleanno indicato</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>&apos;%1&apos; non è una data valida</translation>
    </message>
    <message>
        <source>The birthday list is empty.</source>
        <translation>L&apos;elenco dei compleanni è vuoto.</translation>
    </message>
    <message>
        <source>The birthday list is not available: the database is not open.</source>
        <translation>L&apos;elenco dei compleanni non è disponibile: il database non è aperto.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network, paired with the code %1:
• lup-send FILE sends a list or (with --vcard) contacts;
• lup-send sync keeps it in step with an address book (CardDAV).
The code is also shown in the settings window.</source>
        <translation>I compleanni li invia un compagno sulla stessa rete, abbinato con il codice %1:
• lup-send FILE invia un elenco o (con --vcard) dei contatti;
• lup-send sync lo tiene allineato con una rubrica (CardDAV).
Il codice è mostrato anche nella finestra delle impostazioni.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network (lup-send FILE or lup-send sync); its link is switched off, see the error log.</source>
        <translation>I compleanni li invia un compagno sulla stessa rete (lup-send FILE o lup-send sync); il suo collegamento è disattivato, vedere il registro degli errori.</translation>
    </message>
</context>
</TS>
