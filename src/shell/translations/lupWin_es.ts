<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>BuiltIn</name>
    <message>
        <source>The table Data holds no settings row</source>
        <translation>La tabla Data no contiene ninguna fila de ajustes</translation>
    </message>
    <message>
        <source>In the table Data the settings %1 are missing, empty or not a number</source>
        <translation>En la tabla Data, los ajustes %1 faltan, están vacíos o no son un número</translation>
    </message>
    <message>
        <source>%1: the reminder for tomorrow and the lead times stay off. Today&apos;s birthdays are still announced.</source>
        <translation>%1: el aviso del día anterior y los plazos de antelación quedan desactivados. Los cumpleaños de hoy se siguen anunciando.</translation>
    </message>
    <message>
        <source>The database &apos;%1&apos; can only be read: settings and received lists cannot be stored. Reminders still come.</source>
        <translation>La base de datos &apos;%1&apos; solo se puede leer: no se pueden guardar los ajustes ni las listas recibidas. Los avisos siguen llegando.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database &apos;%1&apos; can only be read.</source>
        <translation>No se pueden guardar los ajustes: la base de datos &apos;%1&apos; solo se puede leer.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database is not open.</source>
        <translation>No se pueden guardar los ajustes: la base de datos no está abierta.</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>disco lleno</translation>
    </message>
    <message>
        <source>the database is locked by another program</source>
        <translation>la base de datos está bloqueada por otro programa</translation>
    </message>
    <message>
        <source>the database can only be read</source>
        <translation>la base de datos solo se puede leer</translation>
    </message>
    <message>
        <source>table Birthdays has no column %1</source>
        <translation>la tabla Birthdays no tiene la columna %1</translation>
    </message>
    <message>
        <source>database error (%1)</source>
        <translation>error de la base de datos (%1)</translation>
    </message>
    <message>
        <source>The received list could not be stored: %1</source>
        <translation>No se pudo guardar la lista recibida: %1</translation>
    </message>
    <message>
        <source>The database is opened again by itself as soon as it can be; until then there are no reminders.</source>
        <translation>La base de datos se volverá a abrir sola en cuanto sea posible; hasta entonces no habrá avisos.</translation>
    </message>
    <message>
        <source>Natal-Alert</source>
        <translation>Aviso de cumpleaños</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Pairing code</source>
        <translation>Código de enlace</translation>
    </message>
    <message>
        <source>Further reminder %1, %2</source>
        <translation>Recordatorio adicional %1, %2</translation>
    </message>
    <message>
        <source>, </source>
        <extracomment>the choices are listed with this between them</extracomment>
        <translation>, </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a choice of the list &quot;%2&quot;. The choices: %3. Nothing was stored.</source>
        <translation>«%1» no es una opción de la lista «%2». Opciones: %3. No se ha guardado nada.</translation>
    </message>
    <message>
        <source>Several pairing attempts with a wrong code have failed. A new pairing code was drawn; it works once the settings window has been opened, and it is shown there.</source>
        <translation>Varios intentos de enlace con un código erróneo han fallado. Se ha generado un nuevo código de enlace; vale en cuanto se abra la ventana de ajustes, donde se muestra.</translation>
    </message>
    <message>
        <source>The file of paired companions cannot be read (%1). Paired companions cannot send until it is mended or moved away.</source>
        <translation>No se puede leer el archivo de los acompañantes enlazados (%1). Los acompañantes enlazados no pueden enviar hasta que se repare o se aparte.</translation>
    </message>
    <message>
        <source>New companion paired: %1 (%2)</source>
        <translation>Nuevo acompañante enlazado: %1 (%2)</translation>
    </message>
    <message>
        <source>had a birthday on %weekday%</source>
        <translation>cumplió años el %weekday%</translation>
    </message>
    <message>
        <source>had a birthday on %weekday% and turned %age%</source>
        <translation>cumplió %age% años el %weekday%</translation>
    </message>
    <message>
        <source>Monday</source>
        <extracomment>the day in &quot;had a birthday on %weekday%&quot;, in the form that sentence needs</extracomment>
        <translation>lunes</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>martes</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>miércoles</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>jueves</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>viernes</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>sábado</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>domingo</translation>
    </message>
    <message>
        <source>Upcoming birthdays</source>
        <translation>Próximos cumpleaños</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Fecha</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Cuándo</translation>
    </message>
    <message>
        <source>Age</source>
        <translation>Edad</translation>
    </message>
    <message>
        <source>today</source>
        <translation>hoy</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>mañana</translation>
    </message>
    <message>
        <source>in %1 days</source>
        <translation>en %1 días</translation>
    </message>
    <message>
        <source>no birthday given</source>
        <translation>sin cumpleaños indicado</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>&apos;%1&apos; no es una fecha válida</translation>
    </message>
    <message>
        <source>The birthday list is empty.</source>
        <translation>La lista de cumpleaños está vacía.</translation>
    </message>
    <message>
        <source>The birthday list is not available: the database is not open.</source>
        <translation>La lista de cumpleaños no está disponible: la base de datos no está abierta.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network, paired with the code %1:
• lup-send FILE sends a list or (with --vcard) contacts;
• lup-send sync keeps it in step with an address book (CardDAV).
The code is also shown in the settings window.</source>
        <translation>Los cumpleaños los envía un acompañante en la misma red, enlazado con el código %1:
• lup-send ARCHIVO envía una lista o (con --vcard) contactos;
• lup-send sync la mantiene al día con una libreta de direcciones (CardDAV).
El código también aparece en la ventana de ajustes.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network (lup-send FILE or lup-send sync); its link is switched off, see the error log.</source>
        <translation>Los cumpleaños los envía un acompañante en la misma red (lup-send ARCHIVO o lup-send sync); su conexión está desactivada, consulte el registro de errores.</translation>
    </message>
</context>
</TS>
