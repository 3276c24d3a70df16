<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>BuiltIn</name>
    <message>
        <source>The table Data holds no settings row</source>
        <translation>La table Data ne contient aucune ligne de paramètres</translation>
    </message>
    <message>
        <source>In the table Data the settings %1 are missing, empty or not a number</source>
        <translation>Dans la table Data, les paramètres %1 manquent, sont vides ou ne sont pas des nombres</translation>
    </message>
    <message>
        <source>%1: the reminder for tomorrow and the lead times stay off. Today&apos;s birthdays are still announced.</source>
        <translation>%1&#xa0;: le rappel de la veille et les délais restent désactivés. Les anniversaires du jour sont toujours annoncés.</translation>
    </message>
    <message>
        <source>The database &apos;%1&apos; can only be read: settings and received lists cannot be stored. Reminders still come.</source>
        <translation>La base de données &apos;%1&apos; est en lecture seule&#xa0;: les paramètres et les listes reçues ne peuvent pas être enregistrés. Les rappels continuent.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database &apos;%1&apos; can only be read.</source>
        <translation>Les paramètres ne peuvent pas être enregistrés&#xa0;: la base de données &apos;%1&apos; est en lecture seule.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database is not open.</source>
        <translation>Les paramètres ne peuvent pas être enregistrés&#xa0;: la base de données n&apos;est pas ouverte.</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>disque plein</translation>
    </message>
    <message>
        <source>the database is locked by another program</source>
        <translation>la base de données est verrouillée par un autre programme</translation>
    </message>
    <message>
        <source>the database can only be read</source>
        <translation>la base de données est en lecture seule</translation>
    </message>
    <message>
        <source>table Birthdays has no column %1</source>
        <translation>la table Birthdays n&apos;a pas de colonne %1</translation>
    </message>
    <message>
        <source>database error (%1)</source>
        <translation>erreur de base de données (%1)</translation>
    </message>
    <message>
        <source>The received list could not be stored: %1</source>
        <translation>La liste reçue n&apos;a pas pu être enregistrée&#xa0;: %1</translation>
    </message>
    <message>
        <source>The database is opened again by itself as soon as it can be; until then there are no reminders.</source>
        <translation>La base de données sera rouverte d&apos;elle-même dès que possible&#xa0;; d&apos;ici là, aucun rappel.</translation>
    </message>
    <message>
        <source>Natal-Alert</source>
        <translation>Alerte anniversaires</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Pairing code</source>
        <translation>Code de liaison</translation>
    </message>
    <message>
        <source>Further reminder %1, %2</source>
        <translation>Rappel supplémentaire %1, %2</translation>
    </message>
    <message>
        <source>, </source>
        <extracomment>the choices are listed with this between them</extracomment>
        <translation>, </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a choice of the list &quot;%2&quot;. The choices: %3. Nothing was stored.</source>
        <translation>«&#xa0;%1&#xa0;» n&apos;est pas un choix de la liste «&#xa0;%2&#xa0;». Choix possibles&#xa0;: %3. Rien n&apos;a été enregistré.</translation>
    </message>
    <message>
        <source>Several pairing attempts with a wrong code have failed. A new pairing code was drawn; it works once the settings window has been opened, and it is shown there.</source>
        <translation>Plusieurs tentatives de liaison avec un code erroné ont échoué. Un nouveau code de liaison a été tiré&#xa0;; il est valable dès que la fenêtre des paramètres a été ouverte, et il y est affiché.</translation>
    </message>
    <message>
        <source>The file of paired companions cannot be read (%1). Paired companions cannot send until it is mended or moved away.</source>
        <translation>Le fichier des compagnons liés ne peut pas être lu (%1). Les compagnons liés ne peuvent plus envoyer tant qu&apos;il n&apos;est pas réparé ou mis de côté.</translation>
    </message>
    <message>
        <source>New companion paired: %1 (%2)</source>
        <translation>Nouveau compagnon lié&#xa0;: %1 (%2)</translation>
    </message>
    <message>
        <source>had a birthday on %weekday%</source>
        <translation>a fêté son anniversaire %weekday%</translation>
    </message>
    <message>
        <source>had a birthday on %weekday% and turned %age%</source>
        <translation>a fêté son anniversaire %weekday%. Âge&#xa0;: %age%</translation>
    </message>
    <message>
        <source>Monday</source>
        <extracomment>the day in &quot;had a birthday on %weekday%&quot;, in the form that sentence needs</extracomment>
        <translation>lundi</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>mardi</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>mercredi</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>jeudi</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>vendredi</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>samedi</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>dimanche</translation>
    </message>
    <message>
        <source>Upcoming birthdays</source>
        <translation>Prochains anniversaires</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Quand</translation>
    </message>
    <message>
        <source>Age</source>
        <translation>Âge</translation>
    </message>
    <message>
        <source>today</source>
        <translation>aujourd&apos;hui</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>demain</translation>
    </message>
    <message>
        <source>in %1 days</source>
        <translation>dans %1 jours</translation>
    </message>
    <message>
        <source>no birthday given</source>
        <translation>aucun anniversaire indiqué</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>&apos;%1&apos; n&apos;est pas une date valide</translation>
    </message>
    <message>
        <source>The birthday list is empty.</source>
        <translation>La liste des anniversaires est vide.</translation>
    </message>
    <message>
        <source>The birthday list is not available: the database is not open.</source>
        <translation>La liste des anniversaires n&apos;est pas disponible&#xa0;: la base de données n&apos;est pas ouverte.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network, paired with the code %1:
• lup-send FILE sends a list or (with --vcard) contacts;
• lup-send sync keeps it in step with an address book (CardDAV).
The code is also shown in the settings window.</source>
        <translation>Les anniversaires sont envoyés par un compagnon sur le même réseau, lié avec le code %1&#xa0;:
• lup-send FICHIER envoie une liste ou (avec --vcard) des contacts&#xa0;;
• lup-send sync la tient à jour avec un carnet d&apos;adresses (CardDAV).
Le code figure aussi dans la fenêtre des paramètres.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network (lup-send FILE or lup-send sync); its link is switched off, see the error log.</source>
        <translation>Les anniversaires sont envoyés par un compagnon sur le même réseau (lup-send FICHIER ou lup-send sync)&#xa0;; sa liaison est désactivée, voir le journal des erreurs.</translation>
    </message>
</context>
</TS>
