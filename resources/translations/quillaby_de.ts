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
        <source>Quillaby v0.98</source>
        <translation>Quillaby v0.98</translation>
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
        <source>Error:can't connect proxy</source>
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
        <translation>Tips_eng.txt</translation>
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
        <source>Can't save file: %1: %2</source>
        <translation>Datei kann nicht gespeichert werden: %1: %2</translation>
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
    <message id="60120">
        <source>Error: FTP RETR </source>
        <translation>Fehler: FTP RETR </translation>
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
    <message id="60330">
        <source>Error: FTP to an IPv6 address is not supported</source>
        <translation>Fehler: FTP zu einer IPv6-Adresse wird nicht unterstützt</translation>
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
        <source>Quillaby 0.98</source>
        <translation>Quillaby 0.98</translation>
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
    <message id="60310">
        <source>global options:
  --profile DIR     the folder of the profile store (default $XDG_CONFIG_HOME/Halm5/Quillaby)
  --reset-profile   when the profile store is damaged, keep it aside and start with a fresh one</source>
        <translation>globale Optionen:
  --profile DIR     der Ordner des Profilspeichers (Vorgabe $XDG_CONFIG_HOME/Halm5/Quillaby)
  --reset-profile   einen beschädigten Profilspeicher beiseitelegen und mit einem neuen beginnen</translation>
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
</context>
</TS>
