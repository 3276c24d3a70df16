<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt" sourcelanguage="en">
<context>
    <name>BuiltIn</name>
    <message>
        <source>The table Data holds no settings row</source>
        <translation>A tabela Data não contém nenhuma linha de configurações</translation>
    </message>
    <message>
        <source>In the table Data the settings %1 are missing, empty or not a number</source>
        <translation>Na tabela Data, as configurações %1 estão ausentes, vazias ou não são um número</translation>
    </message>
    <message>
        <source>%1: the reminder for tomorrow and the lead times stay off. Today&apos;s birthdays are still announced.</source>
        <translation>%1: o lembrete de amanhã e as antecedências ficam desligados. Os aniversários de hoje continuam sendo anunciados.</translation>
    </message>
    <message>
        <source>The database &apos;%1&apos; can only be read: settings and received lists cannot be stored. Reminders still come.</source>
        <translation>O banco de dados &apos;%1&apos; só pode ser lido: configurações e listas recebidas não podem ser salvas. Os lembretes continuam.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database &apos;%1&apos; can only be read.</source>
        <translation>As configurações não podem ser salvas: o banco de dados &apos;%1&apos; só pode ser lido.</translation>
    </message>
    <message>
        <source>The settings cannot be stored: the database is not open.</source>
        <translation>As configurações não podem ser salvas: o banco de dados não está aberto.</translation>
    </message>
    <message>
        <source>disk full</source>
        <translation>disco cheio</translation>
    </message>
    <message>
        <source>the database is locked by another program</source>
        <translation>o banco de dados está bloqueado por outro programa</translation>
    </message>
    <message>
        <source>the database can only be read</source>
        <translation>o banco de dados só pode ser lido</translation>
    </message>
    <message>
        <source>table Birthdays has no column %1</source>
        <translation>a tabela Birthdays não tem a coluna %1</translation>
    </message>
    <message>
        <source>database error (%1)</source>
        <translation>erro do banco de dados (%1)</translation>
    </message>
    <message>
        <source>The received list could not be stored: %1</source>
        <translation>A lista recebida não pôde ser salva: %1</translation>
    </message>
    <message>
        <source>The database is opened again by itself as soon as it can be; until then there are no reminders.</source>
        <translation>O banco de dados será reaberto sozinho assim que possível; até lá não há lembretes.</translation>
    </message>
    <message>
        <source>Natal-Alert</source>
        <translation>Alerta de aniversário</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Configurações</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Sair</translation>
    </message>
    <message>
        <source>Pairing code</source>
        <translation>Cód. pareamento</translation>
    </message>
    <message>
        <source>Further reminder %1, %2</source>
        <translation>Lembrete adicional %1, %2</translation>
    </message>
    <message>
        <source>, </source>
        <extracomment>the choices are listed with this between them</extracomment>
        <translation>, </translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a choice of the list &quot;%2&quot;. The choices: %3. Nothing was stored.</source>
        <translation>“%1” não é uma opção da lista “%2”. Opções: %3. Nada foi salvo.</translation>
    </message>
    <message>
        <source>Several pairing attempts with a wrong code have failed. A new pairing code was drawn; it works once the settings window has been opened, and it is shown there.</source>
        <translation>Várias tentativas de pareamento com um código errado falharam. Um novo código de pareamento foi sorteado; ele vale assim que a janela de configurações for aberta, e é mostrado lá.</translation>
    </message>
    <message>
        <source>The file of paired companions cannot be read (%1). Paired companions cannot send until it is mended or moved away.</source>
        <translation>O arquivo dos companheiros pareados não pode ser lido (%1). Os companheiros pareados não podem enviar até que ele seja reparado ou removido.</translation>
    </message>
    <message>
        <source>New companion paired: %1 (%2)</source>
        <translation>Novo companheiro pareado: %1 (%2)</translation>
    </message>
    <message>
        <source>had a birthday on %weekday%</source>
        <translation>fez aniversário %weekday%</translation>
    </message>
    <message>
        <source>had a birthday on %weekday% and turned %age%</source>
        <translation>fez aniversário %weekday%. Idade: %age%</translation>
    </message>
    <message>
        <source>Monday</source>
        <extracomment>the day in &quot;had a birthday on %weekday%&quot;, in the form that sentence needs</extracomment>
        <translation>na segunda-feira</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>na terça-feira</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>na quarta-feira</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>na quinta-feira</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>na sexta-feira</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>no sábado</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>no domingo</translation>
    </message>
    <message>
        <source>Upcoming birthdays</source>
        <translation>Próximos aniversários</translation>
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
        <translation>Idade</translation>
    </message>
    <message>
        <source>today</source>
        <translation>hoje</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>amanhã</translation>
    </message>
    <message>
        <source>in %1 days</source>
        <translation>em %1 dias</translation>
    </message>
    <message>
        <source>no birthday given</source>
        <translation>nenhum aniversário informado</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid date</source>
        <translation>&apos;%1&apos; não é uma data válida</translation>
    </message>
    <message>
        <source>The birthday list is empty.</source>
        <translation>A lista de aniversários está vazia.</translation>
    </message>
    <message>
        <source>The birthday list is not available: the database is not open.</source>
        <translation>A lista de aniversários não está disponível: o banco de dados não está aberto.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network, paired with the code %1:
• lup-send FILE sends a list or (with --vcard) contacts;
• lup-send sync keeps it in step with an address book (CardDAV).
The code is also shown in the settings window.</source>
        <translation>Os aniversários são enviados por um companheiro na mesma rede, pareado com o código %1:
• lup-send ARQUIVO envia uma lista ou (com --vcard) contatos;
• lup-send sync a mantém em dia com um catálogo de endereços (CardDAV).
O código também aparece na janela de configurações.</translation>
    </message>
    <message>
        <source>Birthdays are sent by a companion on the same network (lup-send FILE or lup-send sync); its link is switched off, see the error log.</source>
        <translation>Os aniversários são enviados por um companheiro na mesma rede (lup-send ARQUIVO ou lup-send sync); a conexão está desligada, veja o registro de erros.</translation>
    </message>
</context>
</TS>
