<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<!-- The German language module: every text of the desktop program by its string-table id. -->
<context>
    <name>Quillaby</name>
    <message id="100">
        <source>Pelloch</source>
        <translation>Pelloch</translation>
    </message>
    <message id="104">
        <source>Show a tip
Tips</source>
        <translation>Einen Tipp anzeigen
Tipps</translation>
    </message>
    <message id="106">
        <source>Do you know...</source>
        <translation>Wussten Sie schon...</translation>
    </message>
    <message id="107">
        <source>Can't find tip file</source>
        <translation>Die Tippdatei wurde nicht gefunden</translation>
    </message>
    <message id="108">
        <source>Error: reading tip file</source>
        <translation>Fehler: Tippdatei kann nicht gelesen werden</translation>
    </message>
    <message id="130">
        <source>Quillaby v%1</source>
        <translation>Quillaby v%1</translation>
    </message>
    <message id="131">
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message id="132">
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message id="133">
        <source>Total</source>
        <translation>Gesamt</translation>
    </message>
    <message id="134">
        <source>Download</source>
        <translation>Geladen</translation>
    </message>
    <message id="135">
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message id="136">
        <source>Threads</source>
        <translation>Threads</translation>
    </message>
    <message id="137">
        <source>Connections</source>
        <translation>Verbindungen</translation>
    </message>
    <message id="138">
        <source>The same job name exists.</source>
        <translation>Ein Auftrag mit diesem Namen existiert bereits.</translation>
    </message>
    <message id="139">
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message id="140">
        <source>The file exists, overwrite?</source>
        <translation>Die Datei existiert bereits. Überschreiben?</translation>
    </message>
    <message id="141">
        <source>Message</source>
        <translation>Meldung</translation>
    </message>
    <message id="142">
        <source>Can't create file threads</source>
        <translation>Die Threads des Auftrags können nicht erzeugt werden</translation>
    </message>
    <message id="143">
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message id="144">
        <source>Finished</source>
        <translation>Fertig</translation>
    </message>
    <message id="146">
        <source>Stopping...</source>
        <translation>Wird angehalten...</translation>
    </message>
    <message id="147">
        <source>Memory Error</source>
        <translation>Speicherfehler</translation>
    </message>
    <message id="148">
        <source>Can't create dragdrop window</source>
        <translation>Das Ablagefenster kann nicht erzeugt werden</translation>
    </message>
    <message id="149">
        <source>Can't exit. Some jobs haven't stopped!</source>
        <translation>Beenden nicht möglich. Einige Aufträge sind noch nicht angehalten!</translation>
    </message>
    <message id="150">
        <source>Are you sure you want to exit?</source>
        <translation>Wollen Sie das Programm wirklich beenden?</translation>
    </message>
    <message id="151">
        <source>Waiting</source>
        <translation>Wartend</translation>
    </message>
    <message id="152">
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message id="153">
        <source>Error in URL formation</source>
        <translation>Fehler im Aufbau der URL</translation>
    </message>
    <message id="154">
        <source>Can't support this protocol</source>
        <translation>Dieses Protokoll wird nicht unterstützt</translation>
    </message>
    <message id="155">
        <source>Connecting...</source>
        <translation>Verbinde...</translation>
    </message>
    <message id="156">
        <source>Can't save file. Pserhaps file name is invalid or the folder does not exist.</source>
        <translation>Die Datei kann nicht gespeichert werden. Vielleicht ist der Dateiname ungültig oder der Ordner existiert nicht.</translation>
    </message>
    <message id="157">
        <source>Internet file has changed. Can't continue. You must delete the job.</source>
        <translation>Die Datei im Internet hat sich geändert. Fortsetzen nicht möglich. Sie müssen den Auftrag löschen.</translation>
    </message>
    <message id="158">
        <source>Can't resume file</source>
        <translation>Die Datei kann nicht fortgesetzt werden</translation>
    </message>
    <message id="159">
        <source>Downloading...</source>
        <translation>Lade herunter...</translation>
    </message>
    <message id="160">
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message id="161">
        <source>Finish</source>
        <translation>Abgeschlossen</translation>
    </message>
    <message id="173">
        <source>Modify file options</source>
        <translation>Dateioptionen ändern</translation>
    </message>
    <message id="190">
        <source>Error: Can't connect to server</source>
        <translation>Fehler: Keine Verbindung zum Server</translation>
    </message>
    <message id="191">
        <source>Send proxy user</source>
        <translation>Sende Proxy-Benutzer</translation>
    </message>
    <message id="192">
        <source>Error:</source>
        <translation>Fehler:</translation>
    </message>
    <message id="193">
        <source>Send proxy password</source>
        <translation>Sende Proxy-Passwort</translation>
    </message>
    <message id="194">
        <source>Send user</source>
        <translation>Sende Benutzer</translation>
    </message>
    <message id="195">
        <source>Send password</source>
        <translation>Sende Passwort</translation>
    </message>
    <message id="196">
        <source>Error: Can't create sock</source>
        <translation>Fehler: Socket kann nicht erzeugt werden</translation>
    </message>
    <message id="197">
        <source>Test if support resuming</source>
        <translation>Prüfe, ob Fortsetzen unterstützt wird</translation>
    </message>
    <message id="198">
        <source>Get file size</source>
        <translation>Ermittle Dateigröße</translation>
    </message>
    <message id="199">
        <source>Error: FTP Listern</source>
        <translation>Fehler: FTP Listen</translation>
    </message>
    <message id="200">
        <source>Error: FTP getport</source>
        <translation>Fehler: FTP getport</translation>
    </message>
    <message id="201">
        <source>Error: FTP getname</source>
        <translation>Fehler: FTP getname</translation>
    </message>
    <message id="202">
        <source>Error: FTP PORT</source>
        <translation>Fehler: FTP PORT</translation>
    </message>
    <message id="203">
        <source>Error: FTP Accept</source>
        <translation>Fehler: FTP Accept</translation>
    </message>
    <message id="204">
        <source>Error: FTP PASV</source>
        <translation>Fehler: FTP PASV</translation>
    </message>
    <message id="205">
        <source>Error: Can't open data connection</source>
        <translation>Fehler: Datenverbindung kann nicht geöffnet werden</translation>
    </message>
    <message id="206">
        <source>Error: Can't find file(try to use or not use LIST mode)</source>
        <translation>Fehler: Datei nicht gefunden (versuchen Sie es mit oder ohne LIST-Modus)</translation>
    </message>
    <message id="207">
        <source>Error: Can't get file size</source>
        <translation>Fehler: Dateigröße kann nicht ermittelt werden</translation>
    </message>
    <message id="208">
        <source>Send request...</source>
        <translation>Sende Anfrage...</translation>
    </message>
    <message id="209">
        <source>Error: Receiving data</source>
        <translation>Fehler: Empfang der Daten</translation>
    </message>
    <message id="210">
        <source>Error: Sending data</source>
        <translation>Fehler: Senden der Daten</translation>
    </message>
    <message id="211">
        <source>Error: can't connect proxy</source>
        <translation>Fehler: keine Verbindung zum Proxy</translation>
    </message>
    <message id="218">
        <source>Select a directory or create a new directory</source>
        <translation>Wählen Sie einen Ordner oder legen Sie einen neuen Ordner an</translation>
    </message>
    <message id="238">
        <source>Waiting to retry again...</source>
        <translation>Warte auf neuen Versuch...</translation>
    </message>
    <message id="240">
        <source>Error: URL has moved to   </source>
        <translation>Fehler: Die URL ist umgezogen nach   </translation>
    </message>
    <message id="241">
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message id="244">
        <source>URL has moved from

%s

to

%s

Do you want to add a new job?</source>
        <translation>Die URL ist umgezogen von

%s

nach

%s

Wollen Sie einen neuen Auftrag anlegen?</translation>
    </message>
    <message id="246">
        <source>Resume</source>
        <translation>Fortsetzbar</translation>
    </message>
    <message id="247">
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message id="248">
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message id="249">
        <source>Bps</source>
        <translation>Bps</translation>
    </message>
    <message id="250">
        <source>Total time</source>
        <translation>Dauer</translation>
    </message>
    <message id="251">
        <source>Estimated time</source>
        <translation>Restzeit</translation>
    </message>
    <message id="252">
        <source>Local file</source>
        <translation>Lokale Datei</translation>
    </message>
    <message id="253">
        <source>The local file exists. Click 'OK' to cancel this job.
You may disable this message by changing the option in the 'save to' tab of 'Options' dialog.</source>
        <translation>Die lokale Datei existiert. Klicken Sie auf 'OK', um diesen Auftrag abzubrechen.
Sie können diese Meldung auf der Seite 'Speichern' des Dialogs 'Optionen' abschalten.</translation>
    </message>
    <message id="254">
        <source>manual_eng.html</source>
        <translation>manual_eng.html</translation>
    </message>
    <message id="255">
        <source>Tips_eng.txt</source>
        <translation>Tips_deu.txt</translation>
    </message>
    <message id="32771">
        <source>Add a new job
Add</source>
        <translation>Einen neuen Auftrag anlegen
Neu</translation>
    </message>
    <message id="32772">
        <source>Modify options
Options</source>
        <translation>Optionen ändern
Optionen</translation>
    </message>
    <message id="32773">
        <source>Received:00000000,00.0KB/S</source>
        <translation>Empfangen:00000000,00.0KB/S</translation>
    </message>
    <message id="32774">
        <source>Start downloading
Start</source>
        <translation>Herunterladen starten
Start</translation>
    </message>
    <message id="32775">
        <source>Stop downloading
Stop</source>
        <translation>Herunterladen anhalten
Stopp</translation>
    </message>
    <message id="32776">
        <source>Sent:00000000,00.0KB/S</source>
        <translation>Gesendet:00000000,00.0KB/S</translation>
    </message>
    <message id="32778">
        <source>Delete job
Delete</source>
        <translation>Auftrag löschen
Löschen</translation>
    </message>
    <message id="32780">
        <source>Sent:</source>
        <translation>Gesendet:</translation>
    </message>
    <message id="32781">
        <source>Received:</source>
        <translation>Empfangen:</translation>
    </message>
    <message id="32785">
        <source>Show or hide drag-n-drop window
Dragdrop</source>
        <translation>Ablagefenster zeigen oder verbergen
Ablage</translation>
    </message>
    <message id="32788">
        <source>Show or hide the main window
Main window</source>
        <translation>Hauptfenster zeigen oder verbergen
Hauptfenster</translation>
    </message>
    <message id="32789">
        <source>Modify downloading options
Modify</source>
        <translation>Download-Optionen ändern
Ändern</translation>
    </message>
    <message id="32790">
        <source>Copy URL to clipboard
Copy</source>
        <translation>URL in die Zwischenablage kopieren
Kopieren</translation>
    </message>
    <message id="32791">
        <source>Add URL to bookmarks
Bookmark</source>
        <translation>URL zu den Lesezeichen hinzufügen
Lesezeichen</translation>
    </message>
    <message id="32792">
        <source>Modify bookmark</source>
        <translation>Lesezeichen bearbeiten</translation>
    </message>
    <message id="32795">
        <source>Open Quillaby's manual</source>
        <translation>Das Handbuch von Quillaby öffnen</translation>
    </message>
    <message id="32796">
        <source>Dial
Dial</source>
        <translation>Wählen
Wählen</translation>
    </message>
    <message id="32797">
        <source>Hangup
Hangup</source>
        <translation>Auflegen
Auflegen</translation>
    </message>
    <message id="32798">
        <source>Use auto dial
Use auto dial</source>
        <translation>Automatisch wählen
Automatisch wählen</translation>
    </message>
    <message id="32799">
        <source>Use auto hangup
Use auto hangup</source>
        <translation>Automatisch auflegen
Automatisch auflegen</translation>
    </message>
    <message id="32800">
        <source>Use schedule downloading
Schedule</source>
        <translation>Zeitgesteuert herunterladen
Zeitplan</translation>
    </message>
    <message id="32802">
        <source>Use auto shutdown
Shutdown</source>
        <translation>Automatisch herunterfahren
Herunterfahren</translation>
    </message>
    <message id="32803">
        <source>Explore file directory
Explore</source>
        <translation>Ordner der Datei öffnen
Ordner</translation>
    </message>
    <message id="32804">
        <source>Import URL from a file
Import</source>
        <translation>URLs aus einer Datei importieren
Import</translation>
    </message>
    <message id="32805">
        <source>Add a batch of jobs
Batch</source>
        <translation>Eine Serie von Aufträgen anlegen
Serie</translation>
    </message>
    <message id="32811">
        <source>Select language
Language</source>
        <translation>Sprache wählen
Sprache</translation>
    </message>
    <message id="32812">
        <source>Add a new job step by step
Wizard</source>
        <translation>Einen neuen Auftrag Schritt für Schritt anlegen
Assistent</translation>
    </message>
    <message id="32813">
        <source>Start all the jobs
Start all</source>
        <translation>Alle Aufträge starten
Alle starten</translation>
    </message>
    <message id="32814">
        <source>Stop all the jobs
Stop all</source>
        <translation>Alle Aufträge anhalten
Alle anhalten</translation>
    </message>
    <message id="32815">
        <source>Catch URL from clipboard
Clipboard</source>
        <translation>URLs aus der Zwischenablage übernehmen
Zwischenablage</translation>
    </message>
    <message id="32816">
        <source>Catch URL from IE
IE</source>
        <translation>URLs aus dem Browser übernehmen
Browser</translation>
    </message>
    <message id="32817">
        <source>Show or hide the option bar
Option bar</source>
        <translation>Optionsleiste zeigen oder verbergen
Optionsleiste</translation>
    </message>
    <message id="32818">
        <source>Show or hide the job bar
Job bar</source>
        <translation>Auftragsleiste zeigen oder verbergen
Auftragsleiste</translation>
    </message>
    <message id="32819">
        <source>Show or hide the histogram bar
Histogram bar</source>
        <translation>Histogrammleiste zeigen oder verbergen
Histogrammleiste</translation>
    </message>
    <message id="32820">
        <source>Run this file
Run</source>
        <translation>Diese Datei ausführen
Ausführen</translation>
    </message>
    <message id="57664">
        <source>Display program information, version number and copyright
About</source>
        <translation>Programminformationen, Versionsnummer und Copyright anzeigen
Über</translation>
    </message>
    <message id="57665">
        <source>Quit the application; prompts to save documents
Exit</source>
        <translation>Das Programm beenden
Beenden</translation>
    </message>
    <message id="59393">
        <source>Show or hide the status bar
Toggle StatusBar</source>
        <translation>Statusleiste zeigen oder verbergen
Statusleiste</translation>
    </message>
    <message id="60000">
        <source>A stored password could not be decrypted (its key is missing or has changed); it reads as empty.</source>
        <translation>Ein gespeichertes Passwort konnte nicht entschlüsselt werden (sein Schlüssel fehlt oder hat sich geändert); es gilt als leer.</translation>
    </message>
    <message id="60001">
        <source>Profile store</source>
        <translation>Profilspeicher</translation>
    </message>
    <message id="60002">
        <source>Cannot open the profile store</source>
        <translation>Der Profilspeicher kann nicht geöffnet werden</translation>
    </message>
    <message id="60040">
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message id="60041">
        <source>Are you sure you want to delete this job?</source>
        <translation>Wollen Sie diesen Auftrag wirklich löschen?</translation>
    </message>
    <message id="60042">
        <source>Yes to all</source>
        <translation>Ja, alle</translation>
    </message>
    <message id="60043">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="60044">
        <source>Error in file</source>
        <translation>Fehler in der Datei</translation>
    </message>
    <message id="60100">
        <source>Error: A user name, password or path holds a line break; it was not sent</source>
        <translation>Fehler: Ein Benutzername, Passwort oder Pfad enthält einen Zeilenumbruch; er wurde nicht gesendet</translation>
    </message>
    <message id="60101">
        <source>Error: Disk full: %1</source>
        <translation>Fehler: Datenträger voll: %1</translation>
    </message>
    <message id="60102">
        <source>Error: Can't save file: %1: %2</source>
        <translation>Fehler: Datei kann nicht gespeichert werden: %1: %2</translation>
    </message>
    <message id="60921">
        <source>the folder %1 cannot be made: %2</source>
        <translation>der Ordner %1 kann nicht angelegt werden: %2</translation>
    </message>
    <message id="60922">
        <source>usage: quillaby [--profile DIR] [URL...]
       quillaby --version | --help
  --profile DIR   the folder of the profile store (default $XDG_CONFIG_HOME/Halm5/Quillaby)
  URL...          each becomes a new job of the quillaby running on the profile (started when none runs)</source>
        <translation>Aufruf: quillaby [--profile ORDNER] [URL...]
       quillaby --version | --help
  --profile ORDNER  der Ordner des Profilspeichers (Vorgabe $XDG_CONFIG_HOME/Halm5/Quillaby)
  URL...            jede wird ein neuer Auftrag des quillaby, das auf dem Profil läuft (gestartet, wenn keins läuft)</translation>
    </message>
    <message id="61000">
        <source>Can't write the profile: %1: %2</source>
        <translation>Das Profil kann nicht geschrieben werden: %1: %2</translation>
    </message>
    <message id="61001">
        <source>The profile folder %1 was open to other users; it is now for you alone (mode 0700)</source>
        <translation>Der Profilordner %1 war für andere Benutzer offen; er ist jetzt nur noch für Sie (Modus 0700)</translation>
    </message>
    <message id="61002">
        <source>%1: the profile folder belongs to another user and others may write to it, so the store or its key could be replaced; use a folder of your own</source>
        <translation>%1: Der Profilordner gehört einem anderen Benutzer und andere dürfen darin schreiben, sodass der Speicher oder sein Schlüssel ersetzt werden könnte; verwenden Sie einen eigenen Ordner</translation>
    </message>
    <message id="60103">
        <source>Error: The file is too large</source>
        <translation>Fehler: Die Datei ist zu groß</translation>
    </message>
    <message id="60104">
        <source>Error: Not enough disk space: %1 needs %2, has %3</source>
        <translation>Fehler: Nicht genug Speicherplatz: %1 braucht %2, frei sind %3</translation>
    </message>
    <message id="60105">
        <source>Error: The server answered with another range: %1</source>
        <translation>Fehler: Der Server antwortete mit einem anderen Bereich: %1</translation>
    </message>
    <message id="60106">
        <source>Error: The server ignored the range asked for</source>
        <translation>Fehler: Der Server hat den angeforderten Bereich ignoriert</translation>
    </message>
    <message id="60107">
        <source>Waiting to retry again... (%1 s)</source>
        <translation>Warte auf neuen Versuch... (%1 s)</translation>
    </message>
    <message id="60108">
        <source>Error: Too many redirections</source>
        <translation>Fehler: Zu viele Weiterleitungen</translation>
    </message>
    <message id="62500">
        <source>Error: The server redirected to an address that is not an http, https or ftp URL: %1</source>
        <translation>Fehler: Der Server leitete auf eine Adresse weiter, die keine http-, https- oder ftp-URL ist: %1</translation>
    </message>
    <message id="60120">
        <source>Error: FTP RETR </source>
        <translation>Fehler: FTP RETR </translation>
    </message>
    <message id="60130">
        <source>Error: The server sent a transfer coding that cannot be undone: %1</source>
        <translation>Fehler: Der Server sandte eine Transfer-Kodierung, die sich nicht aufheben lässt: %1</translation>
    </message>
    <message id="60131">
        <source>Error: The server's response header is too large</source>
        <translation>Fehler: Der Antwortkopf des Servers ist zu groß</translation>
    </message>
    <message id="60132">
        <source>Error: The server sent two different lengths</source>
        <translation>Fehler: Der Server sandte zwei verschiedene Längen</translation>
    </message>
    <message id="60133">
        <source>Error: The server's transfer-coded body is damaged</source>
        <translation>Fehler: Der transfer-kodierte Inhalt vom Server ist beschädigt</translation>
    </message>
    <message id="62200">
        <source>Error: The server's transfer-coded body expands too far (a compression bomb)</source>
        <translation>Fehler: Der transfer-kodierte Inhalt vom Server dehnt sich zu weit aus (eine Kompressionsbombe)</translation>
    </message>
    <message id="60150">
        <source>certificate has expired</source>
        <translation>Zertifikat ist abgelaufen</translation>
    </message>
    <message id="60151">
        <source>not trusted</source>
        <translation>nicht vertrauenswürdig</translation>
    </message>
    <message id="60152">
        <source>wrong host name</source>
        <translation>falscher Rechnername</translation>
    </message>
    <message id="60153">
        <source>certificate is not yet valid</source>
        <translation>Zertifikat ist noch nicht gültig</translation>
    </message>
    <message id="60154">
        <source>certificate rejected</source>
        <translation>Zertifikat abgelehnt</translation>
    </message>
    <message id="60155">
        <source>TLS handshake failed</source>
        <translation>TLS-Handshake fehlgeschlagen</translation>
    </message>
    <message id="60156">
        <source>TLS handshake timed out</source>
        <translation>Zeitüberschreitung beim TLS-Handshake</translation>
    </message>
    <message id="60331">
        <source>Error: Can't resolve %1</source>
        <translation>Fehler: %1 lässt sich nicht auflösen</translation>
    </message>
    <message id="60200">
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message id="60201">
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message id="60202">
        <source>&amp;Job</source>
        <translation>&amp;Auftrag</translation>
    </message>
    <message id="60203">
        <source>&amp;New	Ins</source>
        <translation>&amp;Neu	Einfg</translation>
    </message>
    <message id="60204">
        <source>&amp;Continue</source>
        <translation>&amp;Fortsetzen</translation>
    </message>
    <message id="60205">
        <source>&amp;Stop</source>
        <translation>&amp;Anhalten</translation>
    </message>
    <message id="60206">
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message id="60207">
        <source>&amp;Modify</source>
        <translation>Ä&amp;ndern</translation>
    </message>
    <message id="60208">
        <source>Copy URL</source>
        <translation>URL kopieren</translation>
    </message>
    <message id="60209">
        <source>Add to bookmarks</source>
        <translation>Zu den Lesezeichen</translation>
    </message>
    <message id="60210">
        <source>Explore File Directory</source>
        <translation>Ordner der Datei öffnen</translation>
    </message>
    <message id="60211">
        <source>Run this file</source>
        <translation>Diese Datei ausführen</translation>
    </message>
    <message id="60212">
        <source>&amp;Bookmarks</source>
        <translation>&amp;Lesezeichen</translation>
    </message>
    <message id="60213">
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
    <message id="60214">
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message id="60215">
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message id="60216">
        <source>&amp;Job bar</source>
        <translation>&amp;Auftragsleiste</translation>
    </message>
    <message id="60217">
        <source>&amp;Option bar</source>
        <translation>&amp;Optionsleiste</translation>
    </message>
    <message id="60218">
        <source>Histogram bar</source>
        <translation>Histogrammleiste</translation>
    </message>
    <message id="60219">
        <source>&amp;Statusbar</source>
        <translation>&amp;Statusleiste</translation>
    </message>
    <message id="60220">
        <source>&amp;Drag-n-drop Window</source>
        <translation>&amp;Ablagefenster</translation>
    </message>
    <message id="60221">
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message id="60222">
        <source>&amp;Tips</source>
        <translation>&amp;Tipps</translation>
    </message>
    <message id="60223">
        <source>&amp;Manual</source>
        <translation>&amp;Handbuch</translation>
    </message>
    <message id="60224">
        <source>&amp;About Quillaby</source>
        <translation>Ü&amp;ber Quillaby</translation>
    </message>
    <message id="60225">
        <source>&amp;Main window</source>
        <translation>&amp;Hauptfenster</translation>
    </message>
    <message id="60226">
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message id="60227">
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message id="60228">
        <source>Add new job</source>
        <translation>Neuer Auftrag</translation>
    </message>
    <message id="60229">
        <source>URL:</source>
        <translation>URL:</translation>
    </message>
    <message id="60230">
        <source>Save as:</source>
        <translation>Speichern als:</translation>
    </message>
    <message id="60231">
        <source>Size of a piece of a job (K):</source>
        <translation>Größe eines Stücks (K):</translation>
    </message>
    <message id="60232">
        <source>Max number of threads:</source>
        <translation>Höchstzahl der Threads:</translation>
    </message>
    <message id="60233">
        <source>Authorization</source>
        <translation>Anmeldung</translation>
    </message>
    <message id="60234">
        <source>User:</source>
        <translation>Benutzer:</translation>
    </message>
    <message id="60235">
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message id="60236">
        <source>HTTP authorization</source>
        <translation>HTTP-Anmeldung</translation>
    </message>
    <message id="60237">
        <source>FTP - Use PASV mode (Some proxies require it)</source>
        <translation>FTP - PASV-Modus verwenden (manche Proxys verlangen ihn)</translation>
    </message>
    <message id="60238">
        <source>FTP - Use LIST to get file size (Not always needed)</source>
        <translation>FTP - LIST zur Ermittlung der Dateigröße verwenden (nicht immer nötig)</translation>
    </message>
    <message id="60239">
        <source>Enable splitting. Min splitable size (K):</source>
        <translation>Aufteilen erlauben. Kleinste teilbare Größe (K):</translation>
    </message>
    <message id="60240">
        <source>Comment:</source>
        <translation>Kommentar:</translation>
    </message>
    <message id="60241">
        <source>Create log file</source>
        <translation>Protokolldatei anlegen</translation>
    </message>
    <message id="60242">
        <source>HTTP Agent:</source>
        <translation>HTTP-Agent:</translation>
    </message>
    <message id="60243">
        <source>HTTP use original file time</source>
        <translation>HTTP: ursprüngliche Dateizeit übernehmen</translation>
    </message>
    <message id="60244">
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message id="60245">
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message id="60246">
        <source>Download Preferences</source>
        <translation>Download-Einstellungen</translation>
    </message>
    <message id="60247">
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message id="60248">
        <source>Please enter a positive integer.</source>
        <translation>Bitte geben Sie eine positive ganze Zahl ein.</translation>
    </message>
    <message id="60249">
        <source>Please enter an integer between %1 and %2.</source>
        <translation>Bitte geben Sie eine ganze Zahl zwischen %1 und %2 ein.</translation>
    </message>
    <message id="60250">
        <source>Select directory</source>
        <translation>Ordner wählen</translation>
    </message>
    <message id="60251">
        <source>The directory:

%s

does not exist. Do you want create it?</source>
        <translation>Der Ordner:

%s

existiert nicht. Wollen Sie ihn anlegen?</translation>
    </message>
    <message id="60252">
        <source>The directory:

%s

is invalid.</source>
        <translation>Der Ordner:

%s

ist ungültig.</translation>
    </message>
    <message id="60253">
        <source>The folder:

%s

can not be created.</source>
        <translation>Der Ordner:

%s

kann nicht angelegt werden.</translation>
    </message>
    <message id="60254">
        <source>Select version</source>
        <translation>Version wählen</translation>
    </message>
    <message id="60255">
        <source>Available versions:</source>
        <translation>Verfügbare Versionen:</translation>
    </message>
    <message id="60256">
        <source>Don't display next time</source>
        <translation>Nicht mehr anzeigen</translation>
    </message>
    <message id="60257">
        <source>Download  other language versions from here</source>
        <translation>Weitere Sprachversionen gibt es hier</translation>
    </message>
    <message id="60258">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="60259">
        <source>English(default)</source>
        <translation>Englisch (Standard)</translation>
    </message>
    <message id="60260">
        <source>Tips</source>
        <translation>Tipps</translation>
    </message>
    <message id="60261">
        <source>&amp;Next</source>
        <translation>&amp;Nächster</translation>
    </message>
    <message id="60262">
        <source>Display when starting</source>
        <translation>Beim Start anzeigen</translation>
    </message>
    <message id="60263">
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message id="60264">
        <source>About Quillaby</source>
        <translation>Über Quillaby</translation>
    </message>
    <message id="60265">
        <source>Quillaby %1</source>
        <translation>Quillaby %1</translation>
    </message>
    <message id="60266">
        <source>For Linux desktops with Qt 6</source>
        <translation>Für Linux-Desktops mit Qt 6</translation>
    </message>
    <message id="60267">
        <source>Written by the Quillaby developers, 1999-2025</source>
        <translation>Geschrieben von den Quillaby-Entwicklern, 1999-2025</translation>
    </message>
    <message id="60268">
        <source>License</source>
        <translation>Lizenz</translation>
    </message>
    <message id="60269">
        <source>Quillaby is free software: you may use, copy and give it away.</source>
        <translation>Quillaby ist freie Software: Sie dürfen sie benutzen, kopieren und weitergeben.</translation>
    </message>
    <message id="60270">
        <source>It comes without any warranty; use it at your own risk.</source>
        <translation>Sie kommt ohne jede Gewährleistung; die Benutzung geschieht auf eigene Gefahr.</translation>
    </message>
    <message id="60271">
        <source>Report problems and send suggestions to the address below.</source>
        <translation>Melden Sie Fehler und schicken Sie Vorschläge an die Adresse unten.</translation>
    </message>
    <message id="60272">
        <source>Unable to open hyperlink:

</source>
        <translation>Der Link kann nicht geöffnet werden:

</translation>
    </message>
    <message id="60273">
        <source>There is no application associated
with the given filename extension.</source>
        <translation>Für diese Art von Adresse ist
kein Programm eingerichtet.</translation>
    </message>
    <message id="60274">
        <source>Another quillaby or quillaby-cli run already uses this profile (pid %s).</source>
        <translation>Ein anderes quillaby oder quillaby-cli run benutzt dieses Profil bereits (PID %s).</translation>
    </message>
    <message id="60275">
        <source>The instance channel cannot be opened: %s</source>
        <translation>Der Kanal zwischen den Programmkopien kann nicht geöffnet werden: %s</translation>
    </message>
    <message id="60276">
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message id="60277">
        <source>Quillaby is not connected to a display. Set DISPLAY (or WAYLAND_DISPLAY), or run it under xvfb-run.</source>
        <translation>Quillaby ist mit keiner Anzeige verbunden. Setzen Sie DISPLAY (oder WAYLAND_DISPLAY) oder starten Sie es mit xvfb-run.</translation>
    </message>
    <message id="60300">
        <source>it is not a database</source>
        <translation>es ist keine Datenbank</translation>
    </message>
    <message id="60301">
        <source>its pages are damaged (%s)</source>
        <translation>seine Seiten sind beschädigt (%s)</translation>
    </message>
    <message id="60302">
        <source>it holds another schema (no table profile keyed by section and key, with a value)</source>
        <translation>es hat ein anderes Schema (keine Tabelle profile mit dem Schlüssel section und key und einem Wert value)</translation>
    </message>
    <message id="60303">
        <source>the integrity check fails: %s</source>
        <translation>die Integritätsprüfung schlägt fehl: %s</translation>
    </message>
    <message id="60304">
        <source>its write-ahead log %s cannot be applied: the log's header is invalid</source>
        <translation>sein Write-Ahead-Log %s kann nicht angewendet werden: der Kopf des Logs ist ungültig</translation>
    </message>
    <message id="60305">
        <source>its write-ahead log %s is damaged at frame %s: the committed changes after it would be lost</source>
        <translation>sein Write-Ahead-Log %s ist bei Frame %s beschädigt: die danach bestätigten Änderungen gingen verloren</translation>
    </message>
    <message id="60306">
        <source>the profile store is damaged and was left as it is: %s. Give --reset-profile to keep it aside and start with a fresh store</source>
        <translation>der Profilspeicher ist beschädigt und wurde nicht verändert: %s. Geben Sie --reset-profile an, um ihn beiseitezulegen und mit einem neuen Speicher zu beginnen</translation>
    </message>
    <message id="60307">
        <source>The damaged profile store was kept as %s; a fresh store was started.</source>
        <translation>Der beschädigte Profilspeicher wurde als %s aufbewahrt; ein neuer Speicher wurde angelegt.</translation>
    </message>
    <message id="60308">
        <source>The profile store is damaged:
%s

Keep the damaged store aside (it is renamed, nothing is deleted) and start with a fresh, empty one?
No ends Quillaby and leaves the file as it is.</source>
        <translation>Der Profilspeicher ist beschädigt:
%s

Den beschädigten Speicher beiseitelegen (er wird umbenannt, nichts wird gelöscht) und mit einem neuen, leeren beginnen?
Nein beendet Quillaby und lässt die Datei, wie sie ist.</translation>
    </message>
    <message id="60309">
        <source>the damaged profile store cannot be kept aside: %s</source>
        <translation>der beschädigte Profilspeicher kann nicht beiseitegelegt werden: %s</translation>
    </message>
    <message id="60010">
        <source>usage: quillaby-cli [--profile DIR] COMMAND [ARGS]
       quillaby-cli --version | --help | help [COMMAND] | COMMAND --help</source>
        <translation>Aufruf: quillaby-cli [--profile ORDNER] BEFEHL [ARGUMENTE]
        quillaby-cli --version | --help | help [BEFEHL] | BEFEHL --help</translation>
    </message>
    <message id="60310">
        <source>global options:</source>
        <translation>globale Optionen:</translation>
    </message>
    <message id="60140">
        <source>the value of %1 must be a whole number from %2 to %3</source>
        <translation>der Wert von %1 muss eine ganze Zahl von %2 bis %3 sein</translation>
    </message>
    <message id="60141">
        <source>waiting for the scheduled start at %1 (Ctrl-C ends the wait)</source>
        <translation>warte auf den geplanten Start um %1 (Strg-C beendet das Warten)</translation>
    </message>
    <message id="60142">
        <source>auto-dial is on, but this system has no dial-up networking: jobs start without dialling</source>
        <translation>automatisches Einwählen ist eingeschaltet, aber dieses System hat kein DFÜ-Netzwerk: Aufträge starten ohne Einwählen</translation>
    </message>
    <message id="60143">
        <source>the profile's lock file cannot be opened: %1</source>
        <translation>die Sperrdatei des Profils kann nicht geöffnet werden: %1</translation>
    </message>
    <message id="60400">
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message id="60401">
        <source>File
Proxy
Timeout
Functions
Histogram
Dial
Save to
Anti-virus
Sound
Automation</source>
        <translation>Datei
Proxy-Server
Zeitlimits
Funktionen
Histogramm
Einwahl
Speichern in
Virenschutz
Klänge
Automatik</translation>
    </message>
    <message id="60402">
        <source>Http</source>
        <translation>HTTP</translation>
    </message>
    <message id="60403">
        <source>Ftp</source>
        <translation>FTP</translation>
    </message>
    <message id="60404">
        <source>Size of a piece of job [K]:</source>
        <translation>Größe eines Auftragsstücks [K]:</translation>
    </message>
    <message id="60405">
        <source>Use original file time</source>
        <translation>Ursprüngliche Dateizeit verwenden</translation>
    </message>
    <message id="60406">
        <source>Enable HTTP authorization</source>
        <translation>HTTP-Anmeldung verwenden</translation>
    </message>
    <message id="60407">
        <source>Enable splitting</source>
        <translation>Aufteilen erlauben</translation>
    </message>
    <message id="60408">
        <source>Min splitable size [K]:</source>
        <translation>Kleinste teilbare Größe [K]:</translation>
    </message>
    <message id="60409">
        <source>Agent:</source>
        <translation>Agent-Kennung:</translation>
    </message>
    <message id="60410">
        <source>Use LIST to get file size</source>
        <translation>LIST für die Dateigröße verwenden</translation>
    </message>
    <message id="60411">
        <source>FTP use PASV mode</source>
        <translation>FTP im PASV-Modus</translation>
    </message>
    <message id="60412">
        <source>0 is recommended. Quillaby will divide the file into max number of threads.</source>
        <translation>0 wird empfohlen. Quillaby teilt die Datei auf die größte Zahl von Verbindungen auf.</translation>
    </message>
    <message id="60413">
        <source>Set &gt;=1. In general, the higher the number, the quicker the download. However it should not generally be set higher than 50.</source>
        <translation>Mindestens 1. Meist gilt: je mehr, desto schneller. Mehr als 50 sind aber in der Regel nicht sinnvoll.</translation>
    </message>
    <message id="60414">
        <source>Generally not needed</source>
        <translation>Meist nicht nötig</translation>
    </message>
    <message id="60415">
        <source>If one thread finishes its job, it will help other threads to finish.</source>
        <translation>Wenn eine Verbindung ihr Stück fertig hat, hilft sie den anderen.</translation>
    </message>
    <message id="60416">
        <source>When downloading size is small than this size,don't split</source>
        <translation>Ist der Rest kleiner als diese Größe, wird nicht mehr geteilt</translation>
    </message>
    <message id="60417">
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message id="60418">
        <source>Password</source>
        <translation>Kennwort</translation>
    </message>
    <message id="60419">
        <source>For FTP, 0 is recommended. Quillaby will divide the file into max number of threads.</source>
        <translation>Für FTP wird 0 empfohlen. Quillaby teilt die Datei auf die größte Zahl von Verbindungen auf.</translation>
    </message>
    <message id="60420">
        <source>For FTP, don't set at greater than 10.  In general set at 5 or less.</source>
        <translation>Für FTP nicht mehr als 10; meist 5 oder weniger.</translation>
    </message>
    <message id="60421">
        <source>In general needn't</source>
        <translation>Meist nicht nötig.</translation>
    </message>
    <message id="60422">
        <source>Some proxies request PASV</source>
        <translation>Manche Proxy-Server verlangen PASV</translation>
    </message>
    <message id="60423">
        <source>Enable proxy</source>
        <translation>Proxy-Server verwenden</translation>
    </message>
    <message id="60424">
        <source>HTTP proxy</source>
        <translation>HTTP-Proxy</translation>
    </message>
    <message id="60425">
        <source>FTP proxy</source>
        <translation>FTP-Proxy</translation>
    </message>
    <message id="60426">
        <source>Connect mode
Get mode</source>
        <translation>CONNECT-Modus
GET-Modus</translation>
    </message>
    <message id="60427">
        <source>HTTP's Connect mode
USER user@host:port</source>
        <translation>CONNECT-Modus über HTTP
USER benutzer@host:port</translation>
    </message>
    <message id="60428">
        <source>Use authority</source>
        <translation>Anmeldung verwenden</translation>
    </message>
    <message id="60429">
        <source>Use proxy</source>
        <translation>Proxy-Server verwenden.</translation>
    </message>
    <message id="60430">
        <source>HTTP proxy IP</source>
        <translation>Adresse des HTTP-Proxys</translation>
    </message>
    <message id="60431">
        <source>HTTP proxy TCP port</source>
        <translation>TCP-Port des HTTP-Proxys</translation>
    </message>
    <message id="60432">
        <source>GET mode is quick</source>
        <translation>Der GET-Modus ist schnell</translation>
    </message>
    <message id="60433">
        <source>FTP proxy IP</source>
        <translation>Adresse des FTP-Proxys</translation>
    </message>
    <message id="60434">
        <source>FTP proxy TCP port</source>
        <translation>TCP-Port des FTP-Proxys</translation>
    </message>
    <message id="60435">
        <source>CONNECT mode is quicker</source>
        <translation>Der CONNECT-Modus ist schneller</translation>
    </message>
    <message id="60436">
        <source>Timeout for connecting [ms]</source>
        <translation>Zeitlimit [ms]</translation>
    </message>
    <message id="60437">
        <source>When it can't connect to the server in this time, Quillaby reports an error.
When it can't receive data in this time, Quillaby reports an error.
When it can't send data in this time, Quillaby reports an error.
When it can't establish a connection in this time, Quillaby reports an error.</source>
        <translation>Kommt in dieser Zeit keine Verbindung zum Server zustande, meldet Quillaby einen Fehler.
Kommen in dieser Zeit keine Daten an, meldet Quillaby einen Fehler.
Lassen sich in dieser Zeit keine Daten senden, meldet Quillaby einen Fehler.
Wird in dieser Zeit keine Verbindung angenommen, meldet Quillaby einen Fehler.</translation>
    </message>
    <message id="60438">
        <source>Schedule</source>
        <translation>Zeitplan</translation>
    </message>
    <message id="60439">
        <source>Start all the jobs at [y-m-d-h-s]:</source>
        <translation>Alle Aufträge starten um [J-M-T-h-m-s]:</translation>
    </message>
    <message id="60440">
        <source>Hang up and shutdown when all jobs are finished</source>
        <translation>Auflegen und herunterfahren, wenn alle Aufträge fertig sind</translation>
    </message>
    <message id="60441">
        <source>Use schedule downloading</source>
        <translation>Geplanten Start verwenden</translation>
    </message>
    <message id="60442">
        <source>Start all jobs at this time</source>
        <translation>Alle Aufträge zu dieser Zeit starten</translation>
    </message>
    <message id="60443">
        <source>Automatically shutdown when all jobs are finished.</source>
        <translation>Automatisch herunterfahren, wenn alle Aufträge fertig sind.</translation>
    </message>
    <message id="60444">
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message id="60445">
        <source>Max number of active jobs:
Max times of retries:
Size of thread's heap [K]:
Size of saving unit [K]:</source>
        <translation>Höchstzahl aktiver Aufträge:
Höchstzahl der Wiederholungen:
Stapelgröße einer Verbindung [K]:
Größe der Speichereinheit [K]:</translation>
    </message>
    <message id="60446">
        <source>When the number of jobs is larger than this number, some jobs will wait until an active job finishes.</source>
        <translation>Sind mehr Aufträge da, warten die übrigen, bis ein aktiver Auftrag endet.</translation>
    </message>
    <message id="60447">
        <source>Times to retry in case of error</source>
        <translation>Wie oft nach einem Fehler wiederholt wird</translation>
    </message>
    <message id="60448">
        <source>In general, don't change</source>
        <translation>In der Regel nicht ändern</translation>
    </message>
    <message id="60449">
        <source>After downloading those data, Quillaby will save the data into disk.</source>
        <translation>Nach so vielen neuen Daten speichert Quillaby den Stand auf die Platte.</translation>
    </message>
    <message id="60450">
        <source>Optional Functions</source>
        <translation>Weitere Funktionen</translation>
    </message>
    <message id="60451">
        <source>Optional function</source>
        <translation>Weitere Funktion</translation>
    </message>
    <message id="60452">
        <source>Delete the job when finished
Start all jobs when you run Quillaby
Always show 'Add a job' dialog box
Always show Drag-n-Drop Window
Don't confirm when exiting
Don't auto-start new jobs
Create log files
Add URL when finished (HTML)</source>
        <translation>Auftrag entfernen, wenn er fertig ist
Alle Aufträge beim Start von Quillaby starten
Immer den Dialog „Auftrag hinzufügen“ zeigen
Immer das Ablagefenster zeigen
Beim Beenden nicht nachfragen
Neue Aufträge nicht selbst starten
Protokolldateien anlegen
URLs aus fertigen HTML-Seiten anbieten</translation>
    </message>
    <message id="60453">
        <source>Max rate of indication [K]</source>
        <translation>Höchste angezeigte Rate [K]</translation>
    </message>
    <message id="60454">
        <source>Background:
Color for receiving
Color for sending</source>
        <translation>Hintergrund:
Farbe für Empfang
Farbe für Senden</translation>
    </message>
    <message id="60455">
        <source>Max rate which can be indicated</source>
        <translation>Die höchste Rate, die angezeigt werden kann</translation>
    </message>
    <message id="60456">
        <source>Dial-up network</source>
        <translation>DFÜ-Netzwerk</translation>
    </message>
    <message id="60457">
        <source>Test</source>
        <translation>Testen</translation>
    </message>
    <message id="60458">
        <source>Dial-up networks</source>
        <translation>DFÜ-Verbindungen</translation>
    </message>
    <message id="60459">
        <source>Testing is recommended. The connection will close after one second.</source>
        <translation>Ein Test wird empfohlen. Die Verbindung wird nach einer Sekunde getrennt.</translation>
    </message>
    <message id="60460">
        <source>Auto dial</source>
        <translation>Automatisch einwählen</translation>
    </message>
    <message id="60461">
        <source>Max times of tries
Pause between tries (second)：</source>
        <translation>Höchstzahl der Versuche
Pause zwischen den Versuchen (Sekunden)：</translation>
    </message>
    <message id="60462">
        <source>Max number of dialing attempts</source>
        <translation>Höchstzahl der Einwahlversuche</translation>
    </message>
    <message id="60463">
        <source>Pause time</source>
        <translation>Pausenzeit</translation>
    </message>
    <message id="60464">
        <source>Auto hangup</source>
        <translation>Automatisch auflegen</translation>
    </message>
    <message id="60465">
        <source>Hang up when all jobs are finished</source>
        <translation>Auflegen, wenn alle Aufträge fertig sind</translation>
    </message>
    <message id="60466">
        <source>Disconnect at time: (y-m-d-h-m-s)</source>
        <translation>Trennen zur Zeit: (J-M-T-h-m-s)</translation>
    </message>
    <message id="60467">
        <source>Auto hangup when all jobs are finished</source>
        <translation>Automatisch auflegen, wenn alle Aufträge fertig sind</translation>
    </message>
    <message id="60468">
        <source>Forced hangup at this time. Recommended for unattended downloads.</source>
        <translation>Zu dieser Zeit wird immer aufgelegt. Empfohlen für unbeaufsichtigte Downloads.</translation>
    </message>
    <message id="60469">
        <source>Enable auto-dial</source>
        <translation>Automatisches Einwählen einschalten</translation>
    </message>
    <message id="60470">
        <source>Enable auto-hangup</source>
        <translation>Automatisches Auflegen einschalten</translation>
    </message>
    <message id="60471">
        <source>Classfied folder</source>
        <translation>Ordner nach Dateityp</translation>
    </message>
    <message id="60472">
        <source>Surfix
Folder</source>
        <translation>Endung
Ordner</translation>
    </message>
    <message id="60473">
        <source>Add
Delete
Modify</source>
        <translation>Hinzufügen
Löschen
Ändern</translation>
    </message>
    <message id="60474">
        <source>Default:</source>
        <translation>Standard:</translation>
    </message>
    <message id="60475">
        <source>When a file exist</source>
        <translation>Wenn eine Datei schon besteht</translation>
    </message>
    <message id="60476">
        <source>Prompt me
Cancel
Rename automatically</source>
        <translation>Nachfragen
Abbrechen
Automatisch umbenennen</translation>
    </message>
    <message id="60477">
        <source>Add/Modify</source>
        <translation>Hinzufügen/Ändern</translation>
    </message>
    <message id="60478">
        <source>Suffix:</source>
        <translation>Endung:</translation>
    </message>
    <message id="60479">
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message id="60480">
        <source>Auto run anti-virus program</source>
        <translation>Virenprüfprogramm selbst starten</translation>
    </message>
    <message id="60481">
        <source>AV Program</source>
        <translation>Prüfprogramm</translation>
    </message>
    <message id="60482">
        <source>Argument:</source>
        <translation>Argumente:</translation>
    </message>
    <message id="60483">
        <source>Programs (*)</source>
        <translation>Programme (*)</translation>
    </message>
    <message id="60484">
        <source>Enable sound</source>
        <translation>Klänge einschalten</translation>
    </message>
    <message id="60485">
        <source>Event</source>
        <translation>Ereignis</translation>
    </message>
    <message id="60486">
        <source>Begin download
Error
Finish a job:
Split a job:
Hang up modem:
Shutdown:</source>
        <translation>Download beginnt
Fehler
Auftrag fertig:
Auftrag geteilt:
Modem auflegen:
Herunterfahren:</translation>
    </message>
    <message id="60487">
        <source>Wave Files (*.wav);;All Files (*)</source>
        <translation>Wave-Dateien (*.wav);;Alle Dateien (*)</translation>
    </message>
    <message id="60488">
        <source>Clipboard</source>
        <translation>Zwischenablage</translation>
    </message>
    <message id="60489">
        <source>Monitor clipborad</source>
        <translation>Zwischenablage überwachen</translation>
    </message>
    <message id="60490">
        <source>Types of files</source>
        <translation>Dateitypen</translation>
    </message>
    <message id="60491">
        <source>Internet Explorer</source>
        <translation>Browser</translation>
    </message>
    <message id="60492">
        <source>Monitor click in IE</source>
        <translation>Klicks im Browser überwachen</translation>
    </message>
    <message id="60493">
        <source>The dial-up test did not connect.</source>
        <translation>Der Einwahltest hat keine Verbindung hergestellt.</translation>
    </message>
    <message id="60494">
        <source>Help the slowest connection, keep connections open</source>
        <translation>Der langsamsten Verbindung helfen, Verbindungen offen halten</translation>
    </message>
    <message id="60495">
        <source>A connection without work takes over the part that would finish last, and pieces reuse the open connection</source>
        <translation>Eine Verbindung ohne Arbeit übernimmt den Teil, der zuletzt fertig würde, und Stücke nutzen die offene Verbindung weiter</translation>
    </message>
    <message id="60370">
        <source>Error: Checksum mismatch: the file's %1 is %2, %3 was expected (the file is kept)</source>
        <translation>Fehler: Prüfsumme stimmt nicht: %1 der Datei ist %2, erwartet war %3 (die Datei bleibt erhalten)</translation>
    </message>
    <message id="60371">
        <source>Error: The file's checksum cannot be computed: %1</source>
        <translation>Fehler: Die Prüfsumme der Datei kann nicht berechnet werden: %1</translation>
    </message>
    <message id="60372">
        <source>the checksum must be md5, sha1, sha256 or sha512, then = and the digest in hexadecimal</source>
        <translation>die Prüfsumme muss md5, sha1, sha256 oder sha512 sein, dann = und der Wert hexadezimal</translation>
    </message>
    <message id="60373">
        <source>the speed limit must be a number of bytes per second, with k, M or G after it for KiB, MiB or GiB</source>
        <translation>die Geschwindigkeitsgrenze muss eine Zahl von Bytes pro Sekunde sein, mit k, M oder G dahinter für KiB, MiB oder GiB</translation>
    </message>
    <message id="60374">
        <source>Verifying the checksum</source>
        <translation>Prüfsumme wird geprüft</translation>
    </message>
    <message id="60375">
        <source>Speed &amp;limit:</source>
        <translation>Geschwindigkeits&amp;grenze:</translation>
    </message>
    <message id="60376">
        <source>Chec&amp;ksum (md5, sha1, sha256 or sha512=digest):</source>
        <translation>Prüfs&amp;umme (md5, sha1, sha256 oder sha512=Wert):</translation>
    </message>
    <message id="60377">
        <source>as in the settings</source>
        <translation>wie in den Einstellungen</translation>
    </message>
    <message id="60378">
        <source>Bytes per second, or with k, M or G after the number; 0 is no limit</source>
        <translation>Bytes pro Sekunde, oder mit k, M oder G hinter der Zahl; 0 ist keine Grenze</translation>
    </message>
    <message id="60500">
        <source>the URL pattern holds no "*"</source>
        <translation>das URL-Muster enthält kein "*"</translation>
    </message>
    <message id="60501">
        <source>the first number %1 is greater than the last %2</source>
        <translation>die erste Zahl %1 ist größer als die letzte %2</translation>
    </message>
    <message id="60502">
        <source>a batch adds at most %1 jobs; this range holds %2</source>
        <translation>eine Serie fügt höchstens %1 Aufträge hinzu; dieser Bereich umfasst %2</translation>
    </message>
    <message id="60503">
        <source>%1 cannot be read: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message id="60504">
        <source>bookmark: give add NAME URL, list, delete N or get N</source>
        <translation>bookmark: add NAME URL, list, delete N oder get N angeben</translation>
    </message>
    <message id="60505">
        <source>no bookmark number %1</source>
        <translation>kein Lesezeichen Nummer %1</translation>
    </message>
    <message id="60506">
        <source>a queued or running job cannot be modified; stop it first</source>
        <translation>ein wartender oder laufender Auftrag kann nicht geändert werden; erst anhalten</translation>
    </message>
    <message id="60507">
        <source>another job has this name</source>
        <translation>ein anderer Auftrag hat diesen Namen</translation>
    </message>
    <message id="60509">
        <source>give --all or --pick, not both</source>
        <translation>--all oder --pick angeben, nicht beide</translation>
    </message>
    <message id="60510">
        <source>Add a batch of jobs</source>
        <translation>Eine Serie von Aufträgen hinzufügen</translation>
    </message>
    <message id="60511">
        <source>URL (Use * to indicate variable numbers)</source>
        <translation>URL (* steht für die laufende Nummer)</translation>
    </message>
    <message id="60512">
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message id="60513">
        <source>To</source>
        <translation>Bis</translation>
    </message>
    <message id="60514">
        <source>The number of digits (0 means no 0 on the left of the number):</source>
        <translation>Anzahl der Stellen (0 heißt: keine führenden Nullen):</translation>
    </message>
    <message id="60515">
        <source>Please enter an integer.</source>
        <translation>Bitte eine ganze Zahl eingeben.</translation>
    </message>
    <message id="60516">
        <source>Select URL from a file</source>
        <translation>URL aus einer Datei wählen</translation>
    </message>
    <message id="60517">
        <source>URL of this file (if relative URLs in the file rely on it:</source>
        <translation>URL dieser Datei (falls relative URLs in der Datei darauf beruhen):</translation>
    </message>
    <message id="60518">
        <source>Html or Htm file:</source>
        <translation>Html- oder Htm-Datei:</translation>
    </message>
    <message id="60519">
        <source>...</source>
        <translation>...</translation>
    </message>
    <message id="60520">
        <source>Hyberlinks in the file:</source>
        <translation>Verweise in der Datei:</translation>
    </message>
    <message id="60521">
        <source>Images in the file:</source>
        <translation>Bilder in der Datei:</translation>
    </message>
    <message id="60522">
        <source>Select all URLs which you want to download. Then click OK.</source>
        <translation>Alle URLs wählen, die heruntergeladen werden sollen. Dann OK klicken.</translation>
    </message>
    <message id="60523">
        <source>HTML Files (*.html *.htm);;All Files (*)</source>
        <translation>HTML-Dateien (*.html *.htm);;Alle Dateien (*)</translation>
    </message>
    <message id="60524">
        <source>Add URLs</source>
        <translation>URLs hinzufügen</translation>
    </message>
    <message id="60525">
        <source>Source page:</source>
        <translation>Quellseite:</translation>
    </message>
    <message id="60526">
        <source>&amp;Select all</source>
        <translation>&amp;Alle wählen</translation>
    </message>
    <message id="60527">
        <source>&amp;Clear all</source>
        <translation>Alle &amp;abwählen</translation>
    </message>
    <message id="60528">
        <source>Modify</source>
        <translation>Ändern</translation>
    </message>
    <message id="60529">
        <source>Size of a piece of job (in Ks):</source>
        <translation>Größe eines Auftragsstücks (in K):</translation>
    </message>
    <message id="60530">
        <source>Max number of threads:</source>
        <translation>Höchstzahl der Threads:</translation>
    </message>
    <message id="60531">
        <source>Tips</source>
        <translation>Tipps</translation>
    </message>
    <message id="60532">
        <source>    If the number of connections is always 0 or far less than the number of threads, then the site is quick. you may enlarge the size of a piece of job.</source>
        <translation>    Ist die Zahl der Verbindungen immer 0 oder weit kleiner als die Zahl der Threads, dann ist der Server schnell. Sie können die Größe eines Auftragsstücks erhöhen.</translation>
    </message>
    <message id="60533">
        <source>    If the number of connections is always the same as the number of threads,then the site is slow. You may enlarge Max number of threads</source>
        <translation>    Ist die Zahl der Verbindungen immer gleich der Zahl der Threads, dann ist der Server langsam. Sie können die Höchstzahl der Threads erhöhen.</translation>
    </message>
    <message id="60534">
        <source>Add to bookmark</source>
        <translation>Zu den Lesezeichen</translation>
    </message>
    <message id="60535">
        <source>Comment:</source>
        <translation>Kommentar:</translation>
    </message>
    <message id="60536">
        <source>URL:</source>
        <translation>URL:</translation>
    </message>
    <message id="60537">
        <source>Edit bookmark</source>
        <translation>Lesezeichen bearbeiten</translation>
    </message>
    <message id="60538">
        <source>Bookmark list:</source>
        <translation>Lesezeichen:</translation>
    </message>
    <message id="60539">
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message id="60540">
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message id="60541">
        <source>Modify</source>
        <translation>Ändern</translation>
    </message>
    <message id="60542">
        <source>Download URL</source>
        <translation>URL herunterladen</translation>
    </message>
    <message id="60543">
        <source>no links or images were found in %1</source>
        <translation>in %1 wurden keine Verweise oder Bilder gefunden</translation>
    </message>
    <message id="60544">
        <source>numbers of the URLs to add (for example 1 3-5), empty for none: </source>
        <translation>Nummern der hinzuzufügenden URLs (etwa 1 3-5), leer für keine: </translation>
    </message>
    <message id="60550">
        <source>Input URL</source>
        <translation>URL eingeben</translation>
    </message>
    <message id="60551">
        <source>Local file</source>
        <translation>Lokale Datei</translation>
    </message>
    <message id="60552">
        <source>Input Number of Threads</source>
        <translation>Anzahl der Threads eingeben</translation>
    </message>
    <message id="60553">
        <source>Size of a piece of job</source>
        <translation>Größe eines Auftragsstücks</translation>
    </message>
    <message id="60554">
        <source>Split a job</source>
        <translation>Einen Auftrag teilen</translation>
    </message>
    <message id="60555">
        <source>Authority</source>
        <translation>Anmeldung</translation>
    </message>
    <message id="60556">
        <source>Http agent</source>
        <translation>HTTP-Agent</translation>
    </message>
    <message id="60557">
        <source>Finish</source>
        <translation>Fertig</translation>
    </message>
    <message id="60558">
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message id="60559">
        <source>To input a URL to be downloaded by Quillaby, please follow these steps:
1. Move the mouse onto the file in the browser window.In general, the mouse cursor will be a hand.
2. Right-click to display a pop-up menu. Choose 'Copy this link'.
3. In this window move the mouse cursor into the 'URL' box above. Right-click to display a pop-up menu. Choose 'Paste'.
4. You will see a URL in the URL box.
5. Then click 'Next'.</source>
        <translation>So geben Sie eine URL ein, die Quillaby herunterladen soll:
1. Bewegen Sie die Maus im Browserfenster auf die Datei. Meist wird der Mauszeiger zur Hand.
2. Klicken Sie mit der rechten Taste, um ein Menü zu öffnen. Wählen Sie 'Link kopieren'.
3. Bewegen Sie in diesem Fenster den Mauszeiger in das Feld 'URL' oben. Klicken Sie mit der rechten Taste und wählen Sie 'Einfügen'.
4. Die URL steht nun im Feld URL.
5. Klicken Sie dann auf 'Weiter'.</translation>
    </message>
    <message id="60560">
        <source>Input the location where you want to save the file on your computer. Include the file name. For example, ~/Downloads/file.dat. You should use the same surfix as the URL.</source>
        <translation>Geben Sie an, wo die Datei auf Ihrem Rechner gespeichert werden soll, mit Dateinamen. Zum Beispiel ~/Downloads/datei.dat. Verwenden Sie dieselbe Endung wie die URL.</translation>
    </message>
    <message id="60561">
        <source>Your choice</source>
        <translation>Ihre Wahl</translation>
    </message>
    <message id="60562">
        <source>Quillaby uses multi-threading to download files very quickly. You need to choose the proper number of threads to meet your needs.</source>
        <translation>Quillaby lädt Dateien mit mehreren Threads sehr schnell herunter. Wählen Sie die Anzahl der Threads, die Ihren Bedürfnissen entspricht.</translation>
    </message>
    <message id="60563">
        <source>Examples</source>
        <translation>Beispiele</translation>
    </message>
    <message id="60564">
        <source>1 thread : My network is very quick, thank you.
5 threads: I need to download it quickly, but I can wait.
10 threads: I need this file, but I also want to browse at the same time.
20 threads: It's so quick. I like this feeling.
30 threads: Before finishing this download, I won't need to browse.
50 threads:Before finishing this download, I won't need to browse.
100 threads: I want to test my computer.
200 threads: Where's my 'reset' button?</source>
        <translation>1 Thread : Mein Netz ist sehr schnell, danke.
5 Threads: Ich brauche es schnell, kann aber warten.
10 Threads: Ich brauche diese Datei, will aber nebenbei surfen.
20 Threads: So schnell. Das gefällt mir.
30 Threads: Bis dieser Download fertig ist, will ich nicht surfen.
50 Threads: Bis dieser Download fertig ist, will ich nicht surfen.
100 Threads: Ich will meinen Rechner testen.
200 Threads: Wo ist mein 'Reset'-Knopf?</translation>
    </message>
    <message id="60565">
        <source>Http file:</source>
        <translation>Http-Datei:</translation>
    </message>
    <message id="60566">
        <source>Ftp file:</source>
        <translation>Ftp-Datei:</translation>
    </message>
    <message id="60567">
        <source>Choose the size of a piece of job.</source>
        <translation>Wählen Sie die Größe eines Auftragsstücks.</translation>
    </message>
    <message id="60568">
        <source>0K: It's up to Quillaby.
1K : My computer is very powerful.
10K: For most http sites, this is good.
20K: For most ftp sites, this is good.</source>
        <translation>0K: Quillaby entscheidet.
1K : Mein Rechner ist sehr leistungsfähig.
10K: Gut für die meisten HTTP-Server.
20K: Gut für die meisten FTP-Server.</translation>
    </message>
    <message id="60569">
        <source>http file:</source>
        <translation>http-Datei:</translation>
    </message>
    <message id="60570">
        <source>K</source>
        <translation>K</translation>
    </message>
    <message id="60571">
        <source>Select how a thread should help other threads when it finishes its job. You should give a minimum size, below which the job is not divided into two parts. For http, you can choose &gt;=2K. For ftp, you can choose &gt;=10K.</source>
        <translation>Wählen Sie, wie ein Thread anderen hilft, wenn er mit seinem Teil fertig ist. Geben Sie eine Mindestgröße an, unter der ein Teil nicht mehr geteilt wird. Für HTTP eignen sich &gt;=2K, für FTP &gt;=10K.</translation>
    </message>
    <message id="60572">
        <source>For an http file, divide the job.</source>
        <translation>Bei einer HTTP-Datei den Auftrag teilen.</translation>
    </message>
    <message id="60573">
        <source>For an ftp file, divide the job.</source>
        <translation>Bei einer FTP-Datei den Auftrag teilen.</translation>
    </message>
    <message id="60574">
        <source>Min size for dividing:</source>
        <translation>Mindestgröße zum Teilen:</translation>
    </message>
    <message id="60575">
        <source>Some sites require a 'username' and a 'password' for access.</source>
        <translation>Manche Server verlangen für den Zugang einen Benutzernamen und ein Passwort.</translation>
    </message>
    <message id="60576">
        <source>Ftp login</source>
        <translation>FTP-Anmeldung</translation>
    </message>
    <message id="60577">
        <source>You must provide a 'username' and a 'password' for an ftp site.</source>
        <translation>Für einen FTP-Server müssen Sie Benutzernamen und Passwort angeben.</translation>
    </message>
    <message id="60578">
        <source>Http login</source>
        <translation>HTTP-Anmeldung</translation>
    </message>
    <message id="60579">
        <source>Most http sites don't need authorization. But if Quillaby reports a 401 error, then you must use authorization for this site.</source>
        <translation>Die meisten HTTP-Server brauchen keine Anmeldung. Meldet Quillaby aber den Fehler 401, dann müssen Sie sich bei diesem Server anmelden.</translation>
    </message>
    <message id="60580">
        <source>Username:</source>
        <translation>Benutzername:</translation>
    </message>
    <message id="60581">
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message id="60582">
        <source>Enable HTTP authorization</source>
        <translation>HTTP-Anmeldung einschalten</translation>
    </message>
    <message id="60583">
        <source>When downloading files from HTTP servers, Quillaby sends an agent name to tell servers what software is being used (IE, Netscape, etc.).</source>
        <translation>Beim Herunterladen von HTTP-Servern sendet Quillaby einen Agentennamen, der dem Server sagt, welche Software verwendet wird (IE, Netscape usw.).</translation>
    </message>
    <message id="60584">
        <source>Some HTTP servers refuse access from certain types of software, but they always permit IE and Netscape.</source>
        <translation>Manche HTTP-Server weisen bestimmte Software ab, lassen aber IE und Netscape immer zu.</translation>
    </message>
    <message id="60585">
        <source>That's all.</source>
        <translation>Das ist alles.</translation>
    </message>
    <message id="60586">
        <source>Click 'Finish' to begin downloading.</source>
        <translation>Klicken Sie auf 'Fertig stellen', um mit dem Herunterladen zu beginnen.</translation>
    </message>
    <message id="60587">
        <source>&lt; &amp;Back</source>
        <translation>&lt; &amp;Zurück</translation>
    </message>
    <message id="60588">
        <source>&amp;Next &gt;</source>
        <translation>&amp;Weiter &gt;</translation>
    </message>
    <message id="60589">
        <source>&amp;Finish</source>
        <translation>&amp;Fertig stellen</translation>
    </message>
    <message id="60590">
        <source>nothing was picked</source>
        <translation>nichts gewählt</translation>
    </message>
    <message id="60545">
        <source>the job has begun downloading: only -n and --piece can change</source>
        <translation>der Auftrag hat mit dem Herunterladen begonnen: nur -n und --piece können sich ändern</translation>
    </message>
    <message id="60546">
        <source>not a number of the list</source>
        <translation>keine Nummer der Liste</translation>
    </message>
    <message id="60800">
        <source>%s B</source>
        <translation>%s B</translation>
    </message>
    <message id="60801">
        <source>%s KiB</source>
        <translation>%s KiB</translation>
    </message>
    <message id="60802">
        <source>%s MiB</source>
        <translation>%s MiB</translation>
    </message>
    <message id="60803">
        <source>%s GiB</source>
        <translation>%s GiB</translation>
    </message>
    <message id="60804">
        <source>%s/s</source>
        <translation>%s/s</translation>
    </message>
    <message id="60805">
        <source>%s s</source>
        <translation>%s s</translation>
    </message>
    <message id="60806">
        <source>%s left</source>
        <translation>noch %s</translation>
    </message>
    <message id="60807">
        <source>%s conn</source>
        <translation>%s Verb.</translation>
    </message>
    <message id="60808">
        <source>%s in %s (%s): %s</source>
        <translation>%s in %s (%s): %s</translation>
    </message>
    <message id="60700">
        <source>Dialing</source>
        <translation>Wählen</translation>
    </message>
    <message id="60701">
        <source>Validate user and password...</source>
        <translation>Benutzer und Passwort werden geprüft...</translation>
    </message>
    <message id="60702">
        <source>Logging in..</source>
        <translation>Anmelden..</translation>
    </message>
    <message id="60703">
        <source>Opening conection</source>
        <translation>Verbindung wird geöffnet</translation>
    </message>
    <message id="60704">
        <source>Closing conection</source>
        <translation>Verbindung wird geschlossen</translation>
    </message>
    <message id="60705">
        <source>Hanging up</source>
        <translation>Auflegen</translation>
    </message>
    <message id="60706">
        <source>Disconnected</source>
        <translation>Getrennt</translation>
    </message>
    <message id="60707">
        <source>Waiting to dial...</source>
        <translation>Warten auf Wählen...</translation>
    </message>
    <message id="60708">
        <source>Cancel by user</source>
        <translation>Abbruch durch Benutzer</translation>
    </message>
    <message id="60709">
        <source>Dial</source>
        <translation>Wählen</translation>
    </message>
    <message id="60710">
        <source>The connection will terminate in ten seconds</source>
        <translation>Die Verbindung wird in zehn Sekunden getrennt</translation>
    </message>
    <message id="60711">
        <source>The computer will shutdown in ten seconds.</source>
        <translation>Der Computer wird in zehn Sekunden heruntergefahren.</translation>
    </message>
    <message id="60712">
        <source>Hang up</source>
        <translation>Auflegen</translation>
    </message>
    <message id="60713">
        <source>Shutdown</source>
        <translation>Herunterfahren</translation>
    </message>
    <message id="60714">
        <source>The connection could not be made</source>
        <translation>Die Verbindung konnte nicht hergestellt werden</translation>
    </message>
    <message id="60715">
        <source>There is no dial-up entry named &quot;%1&quot;</source>
        <translation>Es gibt keinen DFÜ-Eintrag namens &quot;%1&quot;</translation>
    </message>
    <message id="60716">
        <source>Dial-up networking is not available on this system</source>
        <translation>DFÜ-Netzwerk ist auf diesem System nicht verfügbar</translation>
    </message>
    <message id="60717">
        <source>skipped: offering the links of the finished HTML page (the desktop program does that)</source>
        <translation>übersprungen: Anbieten der Links der fertigen HTML-Seite (das macht das Desktop-Programm)</translation>
    </message>
    <message id="60718">
        <source>skipped: sounds (a terminal plays none)</source>
        <translation>übersprungen: Klänge (ein Terminal spielt keine)</translation>
    </message>
    <message id="60719">
        <source>skipped: hanging up the connection (the desktop program does that)</source>
        <translation>übersprungen: Auflegen der Verbindung (das macht das Desktop-Programm)</translation>
    </message>
    <message id="60720">
        <source>the computer shuts down in %1 seconds (Ctrl-C cancels)</source>
        <translation>der Computer wird in %1 Sekunden heruntergefahren (Strg-C bricht ab)</translation>
    </message>
    <message id="60721">
        <source>shutdown cancelled</source>
        <translation>Herunterfahren abgebrochen</translation>
    </message>
    <message id="60722">
        <source>skipped: shutting the computer down (AUTOSHUTDOWN is on; --allow-shutdown allows it)</source>
        <translation>übersprungen: Herunterfahren des Computers (AUTOSHUTDOWN ist eingeschaltet; --allow-shutdown erlaubt es)</translation>
    </message>
    <message id="60723">
        <source>the system refused to shut down</source>
        <translation>das System hat das Herunterfahren abgelehnt</translation>
    </message>
    <message id="60724">
        <source>virus scan started: %1</source>
        <translation>Virenprüfung gestartet: %1</translation>
    </message>
    <message id="60725">
        <source>the virus scanner could not be started: %1</source>
        <translation>der Virenprüfer konnte nicht gestartet werden: %1</translation>
    </message>
    <message id="60726">
        <source>Download finished</source>
        <translation>Download abgeschlossen</translation>
    </message>
    <message id="60727">
        <source>Download failed</source>
        <translation>Download fehlgeschlagen</translation>
    </message>
    <message id="60728">
        <source>removed from the list: %1</source>
        <translation>aus der Liste entfernt: %1</translation>
    </message>
    <message id="60600">
        <source>NO Quillaby</source>
        <translation>Quillaby NICHT gefunden</translation>
    </message>
    <message id="60601">
        <source>Pelloch %1
hands links from your browser to Quillaby.</source>
        <translation>Pelloch %1
übergibt Links aus Ihrem Browser an Quillaby.</translation>
    </message>
    <message id="60602">
        <source>Usage: pelloch [--profile DIR] addjob URL [COMMENT]
       pelloch [--profile DIR] addjobs PAGE [URL COMMENT]...
       pelloch about
       pelloch --install-user-hosts | --remove-user-hosts
       pelloch [--profile DIR] --native-messaging ORIGIN (started by the browser)</source>
        <translation>Aufruf: pelloch [--profile ORDNER] addjob URL [KOMMENTAR]
        pelloch [--profile ORDNER] addjobs SEITE [URL KOMMENTAR]...
        pelloch about
        pelloch --install-user-hosts | --remove-user-hosts
        pelloch [--profile ORDNER] --native-messaging HERKUNFT (vom Browser gestartet)</translation>
    </message>
    <message id="60603">
        <source>Download with Quillaby</source>
        <translation>Mit Quillaby herunterladen</translation>
    </message>
    <message id="60604">
        <source>Download all links with Quillaby</source>
        <translation>Alle Links mit Quillaby herunterladen</translation>
    </message>
    <message id="60605">
        <source>pelloch: dropped %1</source>
        <translation>pelloch: verworfen: %1</translation>
    </message>
    <message id="60606">
        <source>quillaby: dropped a hand-over: %1</source>
        <translation>quillaby: Übergabe verworfen: %1</translation>
    </message>
    <message id="60607">
        <source>And more...</source>
        <translation>Und weitere...</translation>
    </message>
    <message id="61300">
        <source>commands:</source>
        <translation>Befehle:</translation>
    </message>
    <message id="61301">
        <source>exit status:</source>
        <translation>Exit-Status:</translation>
    </message>
    <message id="61302">
        <source>use the profile store in DIR (default $XDG_CONFIG_HOME/Halm5/Quillaby, or $QUILLABY_PROFILE)</source>
        <translation>den Profilspeicher in ORDNER verwenden (Vorgabe $XDG_CONFIG_HOME/Halm5/Quillaby oder $QUILLABY_PROFILE)</translation>
    </message>
    <message id="61303">
        <source>when the profile store is damaged, keep it aside as profile.db.damaged-YYYYMMDD-HHMMSS and start with a fresh, empty one</source>
        <translation>einen beschädigten Profilspeicher als profile.db.damaged-JJJJMMTT-HHMMSS beiseitelegen und mit einem neuen, leeren beginnen</translation>
    </message>
    <message id="61304">
        <source>print the version and end</source>
        <translation>die Version ausgeben und enden</translation>
    </message>
    <message id="61305">
        <source>print this help and end (also -h)</source>
        <translation>diese Hilfe ausgeben und enden (auch -h)</translation>
    </message>
    <message id="61306">
        <source>add a job per URL, in order, and print each row number; one malformed URL or one already a job refuses them all. The jobs are queued for run unless ONLYADD is set; while the desktop program runs, the URLs are handed to it</source>
        <translation>einen Auftrag je URL hinzufügen, in der Reihenfolge, und jede Zeilennummer ausgeben; eine fehlerhafte oder schon vorhandene URL weist alle zurück. Die Aufträge werden für run eingereiht, außer ONLYADD ist gesetzt; läuft das Desktop-Programm, gehen die URLs an es</translation>
    </message>
    <message id="61307">
        <source>add a job per line of a list of URLs (a URL, optionally a tab and its comment; blank lines and lines starting with # are skipped); one bad line adds nothing</source>
        <translation>einen Auftrag je Zeile einer URL-Liste hinzufügen (eine URL, wahlweise ein Tabulator und ihr Kommentar; leere Zeilen und Zeilen mit # am Anfang werden übersprungen); eine falsche Zeile fügt nichts hinzu</translation>
    </message>
    <message id="61308">
        <source>print one row per job with the thirteen columns of the job list</source>
        <translation>eine Zeile je Auftrag mit den dreizehn Spalten der Auftragsliste ausgeben</translation>
    </message>
    <message id="61309">
        <source>delete jobs (the local files stay); on a terminal it asks per row: yes, yes to all, cancel</source>
        <translation>Aufträge löschen (die lokalen Dateien bleiben); am Terminal wird je Zeile gefragt: ja, ja für alle, abbrechen</translation>
    </message>
    <message id="61310">
        <source>queue jobs for the next run</source>
        <translation>Aufträge für den nächsten run einreihen</translation>
    </message>
    <message id="61311">
        <source>take jobs off the queue</source>
        <translation>Aufträge aus der Warteschlange nehmen</translation>
    </message>
    <message id="61312">
        <source>run the queued jobs in list order, at most TOTALREAD at a time, until none is left; Ctrl-C stops every job with its progress saved</source>
        <translation>die eingereihten Aufträge in Listenreihenfolge ausführen, höchstens TOTALREAD zugleich, bis keiner übrig ist; Strg-C hält jeden Auftrag an und behält seinen Fortschritt</translation>
    </message>
    <message id="61313">
        <source>add the job (or take the existing job of that URL), run it alone and print its final status and local file; the same get again resumes an interrupted download</source>
        <translation>den Auftrag hinzufügen (oder den vorhandenen dieser URL nehmen), ihn allein ausführen und seinen Endstatus und seine lokale Datei ausgeben; dasselbe get noch einmal setzt einen unterbrochenen Download fort</translation>
    </message>
    <message id="61314">
        <source>print one setting of section MAIN, or every setting as KEY=value</source>
        <translation>eine Einstellung des Abschnitts MAIN ausgeben, oder jede als SCHLÜSSEL=Wert</translation>
    </message>
    <message id="61315">
        <source>change one setting of section MAIN; a number outside the range the settings table gives it is refused with the range</source>
        <translation>eine Einstellung des Abschnitts MAIN ändern; eine Zahl außerhalb des Bereichs der Einstellungstabelle wird mit dem Bereich zurückgewiesen</translation>
    </message>
    <message id="61316">
        <source>add a job per number from FROM to TO, each put in place of the * in PATTERN</source>
        <translation>einen Auftrag je Zahl von VON bis BIS hinzufügen, jede an der Stelle des * im MUSTER</translation>
    </message>
    <message id="61317">
        <source>list the links of a saved HTML page (- reads standard input), resolved against the page's URL, or add them as jobs</source>
        <translation>die Links einer gespeicherten HTML-Seite auflisten (- liest die Standardeingabe), gegen die URL der Seite aufgelöst, oder sie als Aufträge hinzufügen</translation>
    </message>
    <message id="61318">
        <source>change a job that is not running: before its first start its URL, local file, comment, connections and piece size; after it only the connections and the piece size</source>
        <translation>einen Auftrag ändern, der nicht läuft: vor seinem ersten Start URL, lokale Datei, Kommentar, Verbindungen und Stückgröße, danach nur Verbindungen und Stückgröße</translation>
    </message>
    <message id="61319">
        <source>add a bookmark, list the bookmarks, delete bookmark N, or add bookmark N's URL as a job</source>
        <translation>ein Lesezeichen hinzufügen, die Lesezeichen auflisten, Lesezeichen N löschen oder die URL von Lesezeichen N als Auftrag hinzufügen</translation>
    </message>
    <message id="61320">
        <source>print the help of every command, or of one</source>
        <translation>die Hilfe jedes Befehls ausgeben, oder eines</translation>
    </message>
    <message id="61321">
        <source>the comment of the job</source>
        <translation>der Kommentar des Auftrags</translation>
    </message>
    <message id="61322">
        <source>when SAMEFILE is 0, answer the &quot;file exists&quot; question with yes: the file is replaced</source>
        <translation>bei SAMEFILE 0 die Frage &quot;Datei vorhanden&quot; mit ja beantworten: die Datei wird ersetzt</translation>
    </message>
    <message id="61323">
        <source>when SAMEFILE is 0, answer the &quot;file exists&quot; question with no: the job gets a new name beside it</source>
        <translation>bei SAMEFILE 0 die Frage &quot;Datei vorhanden&quot; mit nein beantworten: der Auftrag bekommt daneben einen neuen Namen</translation>
    </message>
    <message id="61324">
        <source>the file of the list; - reads standard input</source>
        <translation>die Datei der Liste; - liest die Standardeingabe</translation>
    </message>
    <message id="61325">
        <source>print an array of objects keyed by the column headers, with Total, Download, Bps, Threads and Connections as numbers (null while unknown)</source>
        <translation>ein Array von Objekten mit den Spaltenköpfen als Schlüsseln ausgeben, Total, Download, Bps, Threads und Connections als Zahlen (null, solange unbekannt)</translation>
    </message>
    <message id="61326">
        <source>delete without asking</source>
        <translation>ohne Nachfrage löschen</translation>
    </message>
    <message id="61327">
        <source>every job</source>
        <translation>jeder Auftrag</translation>
    </message>
    <message id="61328">
        <source>accept a redirect offer: the new location becomes a job with the old URL as its comment and runs</source>
        <translation>ein Umleitungsangebot annehmen: der neue Ort wird ein Auftrag mit der alten URL als Kommentar und läuft</translation>
    </message>
    <message id="61329">
        <source>refuse a redirect offer: the job ends</source>
        <translation>ein Umleitungsangebot ablehnen: der Auftrag endet</translation>
    </message>
    <message id="61330">
        <source>print nothing on success; errors still go to standard error</source>
        <translation>bei Erfolg nichts ausgeben; Fehler gehen weiter auf die Standardfehlerausgabe</translation>
    </message>
    <message id="61331">
        <source>with AUTOSHUTDOWN set, shut the computer down when the last job is done (a countdown that Ctrl-C cancels)</source>
        <translation>mit gesetztem AUTOSHUTDOWN den Computer herunterfahren, wenn der letzte Auftrag fertig ist (ein Countdown, den Strg-C abbricht)</translation>
    </message>
    <message id="61332">
        <source>the local file; a folder (an existing one, or a path ending in /) receives the file under the name the URL gives it</source>
        <translation>die lokale Datei; ein Ordner (ein vorhandener oder ein Pfad mit / am Ende) erhält die Datei unter dem Namen, den die URL ihr gibt</translation>
    </message>
    <message id="61333">
        <source>the number of parallel connections, 1 to 1000</source>
        <translation>die Zahl der parallelen Verbindungen, 1 bis 1000</translation>
    </message>
    <message id="61334">
        <source>at most RATE bytes per second over all the job's connections (suffixes k, M, G are powers of 1024); 0 lifts the global LIMITRATE for this job</source>
        <translation>höchstens RATE Bytes je Sekunde über alle Verbindungen des Auftrags (Endungen k, M, G sind Potenzen von 1024); 0 hebt das globale LIMITRATE für diesen Auftrag auf</translation>
    </message>
    <message id="61335">
        <source>the digest the finished file must have (ALG md5, sha1, sha256 or sha512): a mismatch fails the job and keeps the file, and the next run fetches it again</source>
        <translation>die Prüfsumme, die die fertige Datei haben muss (ALG md5, sha1, sha256 oder sha512): bei Abweichung scheitert der Auftrag, die Datei bleibt, und der nächste Lauf holt sie neu</translation>
    </message>
    <message id="61336">
        <source>refuse a redirect (get follows one by default: the new location replaces the job)</source>
        <translation>eine Umleitung ablehnen (get folgt ihr sonst: der neue Ort ersetzt den Auftrag)</translation>
    </message>
    <message id="61337">
        <source>accept an https certificate that fails verification, for this job only</source>
        <translation>ein https-Zertifikat, das die Prüfung nicht besteht, annehmen, nur für diesen Auftrag</translation>
    </message>
    <message id="61338">
        <source>every setting as KEY=value (as show without a key)</source>
        <translation>jede Einstellung als SCHLÜSSEL=Wert (wie show ohne Schlüssel)</translation>
    </message>
    <message id="61339">
        <source>every setting as one JSON object</source>
        <translation>jede Einstellung als ein JSON-Objekt</translation>
    </message>
    <message id="61340">
        <source>show passwords instead of masking them</source>
        <translation>Passwörter zeigen statt sie zu maskieren</translation>
    </message>
    <message id="61341">
        <source>write each number with at least N digits, with leading zeros</source>
        <translation>jede Zahl mit mindestens N Ziffern schreiben, mit führenden Nullen</translation>
    </message>
    <message id="61342">
        <source>the page's own URL, against which relative links are resolved</source>
        <translation>die eigene URL der Seite, gegen die relative Links aufgelöst werden</translation>
    </message>
    <message id="61343">
        <source>the images' sources too, after the links</source>
        <translation>auch die Quellen der Bilder, nach den Links</translation>
    </message>
    <message id="61344">
        <source>add every link listed as a job</source>
        <translation>jeden aufgelisteten Link als Auftrag hinzufügen</translation>
    </message>
    <message id="61345">
        <source>list the links on standard error and add the ones whose numbers are typed (for example 1 3-5)</source>
        <translation>die Links auf der Standardfehlerausgabe auflisten und die hinzufügen, deren Nummern eingetippt werden (zum Beispiel 1 3-5)</translation>
    </message>
    <message id="61346">
        <source>the job's new URL</source>
        <translation>die neue URL des Auftrags</translation>
    </message>
    <message id="61347">
        <source>the job's new local file</source>
        <translation>die neue lokale Datei des Auftrags</translation>
    </message>
    <message id="61348">
        <source>the job's number of connections, 1 to 1000</source>
        <translation>die Zahl der Verbindungen des Auftrags, 1 bis 1000</translation>
    </message>
    <message id="61349">
        <source>the job's piece size in KiB</source>
        <translation>die Stückgröße des Auftrags in KiB</translation>
    </message>
    <message id="61350">
        <source>done</source>
        <translation>fertig</translation>
    </message>
    <message id="61351">
        <source>any other failure (a download that ended for a reason no other status names, a change the profile store refused)</source>
        <translation>jeder andere Fehler (ein Download, der aus einem Grund endete, den kein anderer Status nennt, eine Änderung, die der Profilspeicher abgelehnt hat)</translation>
    </message>
    <message id="61352">
        <source>bad input (usage, malformed URL, unknown row)</source>
        <translation>falsche Eingabe (Aufruf, fehlerhafte URL, unbekannte Zeile)</translation>
    </message>
    <message id="61353">
        <source>the profile is held by another process</source>
        <translation>ein anderer Prozess hält das Profil</translation>
    </message>
    <message id="61354">
        <source>a local file error (disk full, no permission, a link in the way)</source>
        <translation>ein Fehler einer lokalen Datei (Platte voll, keine Berechtigung, ein Link im Weg)</translation>
    </message>
    <message id="61355">
        <source>interrupted by Ctrl-C, or a job was stopped (the progress is kept)</source>
        <translation>von Strg-C unterbrochen, oder ein Auftrag wurde angehalten (der Fortschritt bleibt)</translation>
    </message>
    <message id="62900">
        <source>the server's certificate failed verification (--insecure accepts it for one job)</source>
        <translation>das Zertifikat des Servers hat die Prüfung nicht bestanden (--insecure nimmt es für einen Auftrag an)</translation>
    </message>
    <message id="62901">
        <source>an answer that cannot be used however often it is asked (lengths that disagree, a coding that cannot be undone, too many redirections)</source>
        <translation>eine Antwort, die sich nicht verwenden lässt, wie oft auch gefragt wird (Längen, die sich widersprechen, eine Kodierung, die sich nicht umkehren lässt, zu viele Umleitungen)</translation>
    </message>
    <message id="62902">
        <source>the server refused the file (404, 410, a permanent FTP refusal, a redirect not followed)</source>
        <translation>der Server hat die Datei verweigert (404, 410, eine dauerhafte FTP-Ablehnung, eine nicht befolgte Umleitung)</translation>
    </message>
    <message id="62903">
        <source>the server failed or was busy (5xx, 408, 429, an FTP error reply)</source>
        <translation>der Server hatte einen Fehler oder war ausgelastet (5xx, 408, 429, eine FTP-Fehlerantwort)</translation>
    </message>
    <message id="62904">
        <source>the host's name does not exist</source>
        <translation>der Name des Hosts existiert nicht</translation>
    </message>
    <message id="62905">
        <source>no connection, or it broke (refused, reset, timed out)</source>
        <translation>keine Verbindung, oder sie ist abgebrochen (abgewiesen, zurückgesetzt, Zeitüberschreitung)</translation>
    </message>
    <message id="62906">
        <source>the TLS handshake failed (for example https to a port that speaks plain HTTP)</source>
        <translation>der TLS-Handshake ist gescheitert (zum Beispiel https an einen Port, der einfaches HTTP spricht)</translation>
    </message>
    <message id="62907">
        <source>the file on the server changed again after the download started over</source>
        <translation>die Datei auf dem Server hat sich erneut geändert, nachdem der Download von vorn begonnen hatte</translation>
    </message>
    <message id="62908">
        <source>the finished file does not have the checksum asked for (the file is kept)</source>
        <translation>die fertige Datei hat nicht die verlangte Prüfsumme (die Datei bleibt)</translation>
    </message>
    <message id="61360">
        <source>pelloch: wrote %1 (it names %2)</source>
        <translation>pelloch: %1 geschrieben (sie nennt %2)</translation>
    </message>
    <message id="61361">
        <source>pelloch: removed %1</source>
        <translation>pelloch: %1 entfernt</translation>
    </message>
    <message id="61362">
        <source>pelloch: cannot write %1: %2</source>
        <translation>pelloch: %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message id="61363">
        <source>pelloch: cannot remove %1: %2</source>
        <translation>pelloch: %1 kann nicht entfernt werden: %2</translation>
    </message>
    <message id="60940">
        <source>Error: The environment's proxy is not an HTTP proxy: %1</source>
        <translation>Fehler: Der Proxy der Umgebung ist kein HTTP-Proxy: %1</translation>
    </message>
    <message id="60941">
        <source>The environment's proxy is in use: %1</source>
        <translation>Der Proxy der Umgebung wird verwendet: %1</translation>
    </message>
    <message id="60942">
        <source>Use the environment's proxy when none is enabled here</source>
        <translation>Den Proxy der Umgebung verwenden, wenn hier keiner eingeschaltet ist</translation>
    </message>
    <message id="60943">
        <source>http_proxy, https_proxy, ftp_proxy, all_proxy and no_proxy, as curl reads them</source>
        <translation>http_proxy, https_proxy, ftp_proxy, all_proxy und no_proxy, wie curl sie liest</translation>
    </message>
    <message id="60944">
        <source>%1 is readable by others and is ignored; chmod 600 makes it usable</source>
        <translation>%1 ist für andere lesbar und wird nicht verwendet; chmod 600 macht sie verwendbar</translation>
    </message>
    <message id="61450">
        <source>send this header line with every request of the job (repeatable; a Cookie, User-Agent or Referer line sets those)</source>
        <translation>diese Kopfzeile mit jeder Anfrage des Auftrags senden (mehrfach möglich; eine Cookie-, User-Agent- oder Referer-Zeile setzt diese)</translation>
    </message>
    <message id="61451">
        <source>the User-Agent the job sends, in place of AGENT</source>
        <translation>der User-Agent, den der Auftrag anstelle von AGENT sendet</translation>
    </message>
    <message id="61452">
        <source>the Referer the job sends</source>
        <translation>der Referer, den der Auftrag sendet</translation>
    </message>
    <message id="61453">
        <source>cookies the job sends, as 'a=b; c=d' (kept sealed in the profile, never shown)</source>
        <translation>Cookies, die der Auftrag sendet, als 'a=b; c=d' (im Profil versiegelt, nie angezeigt)</translation>
    </message>
    <message id="61454">
        <source>send the cookies of a Netscape cookies.txt file that match the URL</source>
        <translation>die zur URL passenden Cookies einer Netscape-cookies.txt-Datei senden</translation>
    </message>
    <message id="61455">
        <source>not a header the job can send: %1</source>
        <translation>keine Kopfzeile, die der Auftrag senden kann: %1</translation>
    </message>
    <message id="60650">
        <source>Added to Quillaby's queue</source>
        <translation>In Quillabys Warteschlange aufgenommen</translation>
    </message>
    <message id="60651">
        <source>Cookies from the browser: %1</source>
        <translation>Cookies aus dem Browser: %1</translation>
    </message>
    <message id="60652">
        <source>Drop them</source>
        <translation>Verwerfen</translation>
    </message>
    <message id="61370">
        <source>run the queued jobs like run and keep running, answering JSON-RPC on POST /jsonrpc and over a WebSocket at /jsonrpc, with a web page at /; Ctrl-C or SIGTERM stops every job with its progress saved</source>
        <translation>die eingereihten Aufträge wie run ausführen und weiterlaufen, JSON-RPC über POST /jsonrpc und über einen WebSocket an /jsonrpc beantworten, mit einer Webseite unter /; Strg-C oder SIGTERM hält jeden Auftrag an und behält seinen Fortschritt</translation>
    </message>
    <message id="61371">
        <source>the address and port to listen on (default 127.0.0.1:6800); every address needs a secret, and only a loopback one takes --no-secret</source>
        <translation>die Adresse und der Port, an dem gelauscht wird (Vorgabe 127.0.0.1:6800); jede Adresse braucht ein Geheimnis, und nur eine Loopback-Adresse nimmt --no-secret</translation>
    </message>
    <message id="61372">
        <source>read the secret that every request must carry (as token:SECRET) from FILE; QUILLABY_RPC_SECRET gives it through the environment; without either, the profile's own is used (rpc-secret in its folder, made at the first start)</source>
        <translation>das Geheimnis, das jede Anfrage (als token:GEHEIMNIS) tragen muss, aus DATEI lesen; QUILLABY_RPC_SECRET gibt es über die Umgebung; ohne beides gilt das des Profils (rpc-secret in seinem Ordner, beim ersten Start erzeugt)</translation>
    </message>
    <message id="61373">
        <source>the secret itself (other users can see it in the process list: prefer --secret-file)</source>
        <translation>das Geheimnis selbst (andere Benutzer sehen es in der Prozessliste: besser --secret-file)</translation>
    </message>
    <message id="61374">
        <source>also accept requests from a web page served at ORIGIN (for example http://nas:8080), or * for any; the page and the RPC are same-origin only by default</source>
        <translation>auch Anfragen einer Webseite von ORIGIN annehmen (zum Beispiel http://nas:8080), oder * für jede; Seite und RPC sind sonst nur gleichen Ursprungs</translation>
    </message>
    <message id="61375">
        <source>serving on http://%1/ (JSON-RPC at /jsonrpc)</source>
        <translation>bereit unter http://%1/ (JSON-RPC unter /jsonrpc)</translation>
    </message>
    <message id="61376">
        <source>listening on %1 needs a secret (--secret-file FILE or QUILLABY_RPC_SECRET): the address is not a loopback one</source>
        <translation>das Lauschen an %1 braucht ein Geheimnis (--secret-file DATEI oder QUILLABY_RPC_SECRET): die Adresse ist keine Loopback-Adresse</translation>
    </message>
    <message id="61377">
        <source>not an address and port to listen on: %1</source>
        <translation>keine Adresse mit Port zum Lauschen: %1</translation>
    </message>
    <message id="61378">
        <source>cannot listen on %1: %2</source>
        <translation>an %1 kann nicht gelauscht werden: %2</translation>
    </message>
    <message id="61379">
        <source>cannot read the secret file %1: %2</source>
        <translation>die Geheimnisdatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message id="61380">
        <source>the secret is empty</source>
        <translation>das Geheimnis ist leer</translation>
    </message>
    <message id="61381">
        <source>warning: a secret given with --secret is visible to other users in the process list; use --secret-file or QUILLABY_RPC_SECRET</source>
        <translation>Warnung: ein mit --secret gegebenes Geheimnis sehen andere Benutzer in der Prozessliste; besser --secret-file oder QUILLABY_RPC_SECRET</translation>
    </message>
    <message id="61382">
        <source>every job is stopped; the server ends</source>
        <translation>jeder Auftrag ist angehalten; der Server endet</translation>
    </message>
    <message id="61383">
        <source>the web page's files were not found; only the JSON-RPC is served</source>
        <translation>die Dateien der Webseite wurden nicht gefunden; nur JSON-RPC wird angeboten</translation>
    </message>
    <message id="61390">
        <source>Unauthorized</source>
        <translation>Unauthorized</translation>
    </message>
    <message id="61391">
        <source>Method not found</source>
        <translation>Method not found</translation>
    </message>
    <message id="61392">
        <source>Parse error</source>
        <translation>Parse error</translation>
    </message>
    <message id="61393">
        <source>Invalid Request</source>
        <translation>Invalid Request</translation>
    </message>
    <message id="61394">
        <source>Invalid parameters: %1</source>
        <translation>Ungültige Parameter: %1</translation>
    </message>
    <message id="61395">
        <source>GID %1 is not found</source>
        <translation>GID %1 gibt es nicht</translation>
    </message>
    <message id="61396">
        <source>%1 is not supported: this server downloads over HTTP, HTTPS and FTP only</source>
        <translation>%1 wird nicht unterstützt: dieser Server lädt nur über HTTP, HTTPS und FTP</translation>
    </message>
    <message id="61397">
        <source>the URL was not added (not a URL to download, already a job, or the file was refused): %1</source>
        <translation>die URL wurde nicht hinzugefügt (keine URL zum Herunterladen, schon ein Auftrag, oder die Datei wurde abgelehnt): %1</translation>
    </message>
    <message id="61398">
        <source>dir must be the download folder, a suffix folder, or a folder below one of them: %1</source>
        <translation>dir muss der Download-Ordner, ein Endungsordner oder ein Ordner darunter sein: %1</translation>
    </message>
    <message id="61399">
        <source>out must be a file name, not a path: %1</source>
        <translation>out muss ein Dateiname sein, kein Pfad: %1</translation>
    </message>
    <message id="61400">
        <source>the option %1 cannot take the value %2</source>
        <translation>die Option %1 kann den Wert %2 nicht annehmen</translation>
    </message>
    <message id="61401">
        <source>the option %1 cannot be changed here</source>
        <translation>die Option %1 kann hier nicht geändert werden</translation>
    </message>
    <message id="61402">
        <source>GID %1 cannot be paused now</source>
        <translation>GID %1 kann jetzt nicht angehalten werden</translation>
    </message>
    <message id="61403">
        <source>GID %1 cannot be resumed now</source>
        <translation>GID %1 kann jetzt nicht fortgesetzt werden</translation>
    </message>
    <message id="61404">
        <source>GID %1 has not ended</source>
        <translation>GID %1 ist nicht beendet</translation>
    </message>
    <message id="61405">
        <source>the profile could not be written: %1</source>
        <translation>das Profil konnte nicht geschrieben werden: %1</translation>
    </message>
    <message id="61406">
        <source>Request too large</source>
        <translation>Anfrage zu groß</translation>
    </message>
    <message id="61407">
        <source>Origin not allowed</source>
        <translation>Herkunft nicht erlaubt</translation>
    </message>
    <message id="61420">
        <source>Quillaby downloads</source>
        <translation>Quillaby-Downloads</translation>
    </message>
    <message id="61421">
        <source>Secret</source>
        <translation>Geheimnis</translation>
    </message>
    <message id="61422">
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message id="61423">
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message id="61424">
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message id="61425">
        <source>Add downloads</source>
        <translation>Downloads hinzufügen</translation>
    </message>
    <message id="61426">
        <source>URLs, one per line</source>
        <translation>URLs, eine je Zeile</translation>
    </message>
    <message id="61427">
        <source>Folder (empty: the download folder)</source>
        <translation>Ordner (leer: der Download-Ordner)</translation>
    </message>
    <message id="61428">
        <source>Connections</source>
        <translation>Verbindungen</translation>
    </message>
    <message id="61429">
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message id="61430">
        <source>Limits</source>
        <translation>Grenzen</translation>
    </message>
    <message id="61431">
        <source>Downloads at a time</source>
        <translation>Downloads zugleich</translation>
    </message>
    <message id="61432">
        <source>Overall limit in bytes per second (0: none; k and M allowed)</source>
        <translation>Gesamtgrenze in Byte pro Sekunde (0: keine; k und M erlaubt)</translation>
    </message>
    <message id="61433">
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message id="61434">
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message id="61435">
        <source>Pause</source>
        <translation>Anhalten</translation>
    </message>
    <message id="61436">
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message id="61437">
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message id="61438">
        <source>Clear finished</source>
        <translation>Fertige entfernen</translation>
    </message>
    <message id="61439">
        <source>No downloads</source>
        <translation>Keine Downloads</translation>
    </message>
    <message id="61440">
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message id="61441">
        <source>Time left</source>
        <translation>Restzeit</translation>
    </message>
    <message id="61442">
        <source>Downloading</source>
        <translation>Lädt</translation>
    </message>
    <message id="61443">
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message id="61444">
        <source>Paused</source>
        <translation>Angehalten</translation>
    </message>
    <message id="61445">
        <source>Finished</source>
        <translation>Fertig</translation>
    </message>
    <message id="61446">
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message id="61447">
        <source>Removed</source>
        <translation>Entfernt</translation>
    </message>
    <message id="62300">
        <source>Error: Can't find the folder %1: %2</source>
        <translation>Fehler: Ordner %1 nicht gefunden: %2</translation>
    </message>
    <message id="62301">
        <source>Error: The URL names a folder, not a file</source>
        <translation>Fehler: Die URL nennt einen Ordner, keine Datei</translation>
    </message>
    <message id="62302">
        <source>Error: The server never confirmed the end of the transfer</source>
        <translation>Fehler: Der Server hat das Ende der Übertragung nie bestätigt</translation>
    </message>
    <message id="62000">
        <source>Internet file has changed. Starting again from the beginning...</source>
        <translation>Die Datei im Internet hat sich geändert. Beginne von vorn...</translation>
    </message>
    <message id="62001">
        <source>Downloading the new version of the file...</source>
        <translation>Lade die neue Fassung der Datei herunter...</translation>
    </message>
    <message id="62700">
        <source>the option %1 takes no value</source>
        <translation>die Option %1 nimmt keinen Wert an</translation>
    </message>
    <message id="63300">
        <source>%1 is already in Quillaby's list</source>
        <translation>%1 ist schon in Quillabys Liste</translation>
    </message>
    <message id="63301">
        <source>%1 is already in Quillaby's list and is queued again</source>
        <translation>%1 ist schon in Quillabys Liste und wartet wieder auf den Download</translation>
    </message>
    <message id="63302">
        <source>Local time, year-month-day-hour-minute-second. A time already past (as the default in 2010) hangs up as soon as a line is connected, after a ten-second countdown.</source>
        <translation>Ortszeit, Jahr-Monat-Tag-Stunde-Minute-Sekunde. Eine schon vergangene Zeit (wie die Vorgabe von 2010) legt auf, sobald eine Verbindung besteht, nach einem Countdown von zehn Sekunden.</translation>
    </message>
    <message id="63800">
        <source>The mirror answered a range with &quot;%1&quot;: it is not used</source>
        <translation>Der Spiegelserver beantwortete einen Bereich mit &quot;%1&quot;: er wird nicht verwendet</translation>
    </message>
    <message id="63801">
        <source>The mirror serves a file of %1 bytes, another length: it is not used</source>
        <translation>Der Spiegelserver liefert eine Datei von %1 Bytes, eine andere Länge: er wird nicht verwendet</translation>
    </message>
    <message id="63802">
        <source>The mirror serves another version of the file (another ETag): it is not used</source>
        <translation>Der Spiegelserver liefert eine andere Fassung der Datei (anderes ETag): er wird nicht verwendet</translation>
    </message>
</context>
</TS>
