param(
    [Parameter(Mandatory = $true)][int]$BeklePid,
    [Parameter(Mandatory = $true)][string]$Zip,
    [Parameter(Mandatory = $true)][string]$HedefExe,
    [string]$Baslat = '1',
    [Parameter(Mandatory = $true)][string]$Ozet
)
$ErrorActionPreference = 'Stop'
$hedefKlasor = Split-Path -Parent $HedefExe
$kayit = Join-Path $hedefKlasor 'guncelleme-kayit.txt'
$acma = Join-Path $hedefKlasor '.guncelleme-ac'
$yedek = $HedefExe + '.eski'

function Yaz([string]$mesaj) {
    Add-Content -LiteralPath $kayit -Value ((Get-Date -Format 'yyyy-MM-dd HH:mm:ss') + ' ' + $mesaj)
}

Yaz ('bekleme basliyor pid=' + $BeklePid)
try { Wait-Process -Id $BeklePid -Timeout 120 -ErrorAction Stop } catch { }
Start-Sleep -Milliseconds 500

if (Test-Path -LiteralPath $acma) { Remove-Item -LiteralPath $acma -Recurse -Force }
New-Item -ItemType Directory -Path $acma | Out-Null

# The digest the agent verified against the signed manifest; a package swapped since then
# is not unpacked.
$hesaplanan = (Get-FileHash -LiteralPath $Zip -Algorithm SHA256).Hash.ToLowerInvariant()
if ($hesaplanan -ne $Ozet.ToLowerInvariant()) {
    Yaz 'HATA: paket ozeti uyusmuyor'
    Remove-Item -LiteralPath $acma -Recurse -Force -ErrorAction SilentlyContinue
    exit 2
}

Yaz ('aciliyor ' + $Zip + ' -> ' + $acma)
try {
    Expand-Archive -LiteralPath $Zip -DestinationPath $acma -Force
} catch {
    Yaz ('HATA: arsiv acilamadi: ' + $_.Exception.Message)
    Remove-Item -LiteralPath $acma -Recurse -Force -ErrorAction SilentlyContinue
    exit 2
}

$yeni = Get-ChildItem -LiteralPath $acma -Recurse -File -Filter 'tolva-agent.exe' | Select-Object -First 1
if (-not $yeni) {
    Yaz 'HATA: arsivde tolva-agent.exe yok'
    Remove-Item -LiteralPath $acma -Recurse -Force
    exit 2
}

try {
    if (Test-Path -LiteralPath $yedek) { Remove-Item -LiteralPath $yedek -Force }
    Move-Item -LiteralPath $HedefExe -Destination $yedek
    Move-Item -LiteralPath $yeni.FullName -Destination $HedefExe
} catch {
    Yaz ('HATA: degistirme basarisiz: ' + $_.Exception.Message)
    if ((Test-Path -LiteralPath $yedek) -and -not (Test-Path -LiteralPath $HedefExe)) {
        Move-Item -LiteralPath $yedek -Destination $HedefExe
    }
    Remove-Item -LiteralPath $acma -Recurse -Force -ErrorAction SilentlyContinue
    exit 3
}

Get-ChildItem -LiteralPath $acma -Recurse -File -Filter '*.ps1' | ForEach-Object {
    Copy-Item -LiteralPath $_.FullName -Destination (Join-Path $hedefKlasor $_.Name) -Force
}

Remove-Item -LiteralPath $acma -Recurse -Force
Remove-Item -LiteralPath $Zip -Force
Remove-Item -LiteralPath ($Zip + '.sha256') -Force -ErrorAction SilentlyContinue
Remove-Item -LiteralPath ($Zip + '.token') -Force -ErrorAction SilentlyContinue

if ($Baslat -eq '1') {
    Yaz 'yeni surum baslatiliyor'
    Start-Process -FilePath $HedefExe
}
Yaz 'bitti'
exit 0
