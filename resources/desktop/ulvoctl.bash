# bash completion for ulvoctl: commands, their sub-commands and options;
# folders and files for the options that take them.
_ulvoctl() {
    local cur prev command="" sub="" i
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}

    case $prev in
        --home | --root)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --info-plist)
            COMPREPLY=($(compgen -f -X '!*.plist' -- "$cur") $(compgen -d -- "$cur"))
            return
            ;;
        --port | --ttl | --time | --env | --page | --level2 | --param | --click | --type | \
            --url | --main | --kind)
            return
            ;;
    esac

    # The command and its sub-command: the first two words that are neither
    # options nor an option's value.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --home | --info-plist | --root | --port | --ttl | --time | --env | --page | \
                --level2 | --param | --click | --type | --url | --main | --kind)
                ((i++))
                ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${COMP_WORDS[i]}
                elif [[ -z $sub ]]; then
                    sub=${COMP_WORDS[i]}
                fi
                ;;
        esac
    done

    local words="" options="--home --info-plist --help"
    case $command in
        "")
            words="config defaults favorites feed hits xiti serve spring policy adtags"
            options="$options --version"
            ;;
        config)
            [[ -z $sub ]] && words="show lookup"
            [[ $sub == show ]] && options="$options --env"
            ;;
        defaults) [[ -z $sub ]] && words="list get set remove" ;;
        favorites) [[ -z $sub ]] && words="list add remove move" ;;
        feed)
            [[ -z $sub ]] && COMPREPLY=($(compgen -f -- "$cur"))
            ;;
        hits) [[ -z $sub ]] && words="count list send clear" ;;
        xiti)
            [[ -z $sub ]] && words="hit"
            [[ $sub == hit ]] && options="$options --page --level2 --param --click --type"
            ;;
        serve)
            [[ -z $sub ]] && words="config demo"
            [[ -n $sub ]] && options="$options --root --port"
            ;;
        spring)
            [[ -z $sub ]] && words="encode url buffer"
            [[ $sub == url ]] && options="$options --time"
            ;;
        policy) options="$options --url --main --kind --lists" ;;
        adtags)
            [[ -z $sub ]] && words="list add"
            [[ $sub == add ]] && options="$options --ttl"
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY+=($(compgen -W "$options" -- "$cur"))
    else
        COMPREPLY+=($(compgen -W "$words" -- "$cur"))
    fi
}
complete -F _ulvoctl ulvoctl
