# bash completion for quillaby-cli
_quillaby_cli() {
    local cur prev words cword
    _init_completion || return
    local commands="add list delete start stop run get show set"
    local global="--profile --reset-profile --version --help"
    local i cmd=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --profile) ((i++)) ;;
            -*) ;;
            *) cmd=${words[i]}; break ;;
        esac
    done
    case $prev in
        --profile) _filedir -d; return ;;
        -o) _filedir; return ;;
        -n|--comment|--limit-rate) return ;;
        --checksum) COMPREPLY=($(compgen -W "md5= sha1= sha256= sha512=" -- "$cur")); compopt -o nospace; return ;;
    esac
    if [[ -z $cmd ]]; then
        COMPREPLY=($(compgen -W "$commands $global" -- "$cur"))
        return
    fi
    local opts=""
    case $cmd in
        add) opts="--comment --replace --keep" ;;
        list) opts="--json" ;;
        delete) opts="--yes" ;;
        start|stop) opts="--all" ;;
        run) opts="--follow --no-follow --replace --keep" ;;
        get) opts="-o -n --limit-rate --checksum --comment --follow --no-follow --insecure --replace --keep" ;;
        show) opts="--reveal" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    fi
}
complete -F _quillaby_cli quillaby-cli
